// A key control: one game action of one player, bound to up to two key codes.
//
// Cars, drivers and menu shortcuts ask a key control, not the keys: whether the action was
// pressed or released this frame, whether it is active and how strongly (0..1, so a pad's axis
// steers as far as it is pushed). Panels and images fire a shortcut whose "Func" names a
// `qzKeyControl` when either of its keys was pressed this frame.
//
//     const qzKeyControl& forward = PlayerKeyControl(0, qzKeyAction::Forward);
//     if (forward.IsActive()) throttle = forward.GetValue();
//
// Codes are the input system's (input/key_names.h); -1 is an unset slot. A control takes its
// codes from two binding variables once attached (`AttachBinding`): each holds a key name of
// the input system's table ("QZK_UP") or a decimal code; an empty text, an unknown name and "0"
// leave the slot unset. The per-player table of controls is menu/player_controls.h.
//
// A control is also a menu function: an element bound to it shows the key of one slot (the slot
// is the last character of the element's name, "0" or "1"), and a click makes the control wait
// for a key: it stands on top of the dialog stack, takes the menu's input (the update and render
// passes go on to the dialog below it) and binds the first key pressed, or the first mouse or
// pad direction pushed beyond one half, to that slot of the player's device. A key taken by a
// control that is not shared is taken away from every other control that is not shared. The
// options (frontend/) hear of each captured key through `SetKeyCaptureObserver`.
//
//     <qzTextButton><Ref IntName="Forward0"/><Text Func="ForwardKey[0]"/>
//       <Clicked Func="ForwardKey[0]"/></qzTextButton>
//
// An element whose name does not end in 0 or 1 names no slot: the control shows and captures
// nothing for it.
//
// Every control is in one list (`KeyControlList`, construction order) for as long as it lives,
// so a caller can ask whether any bound control moved. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <vector>

class qzKeyControl;

// Told of every key a control captured (the options mark themselves changed).
class qzKeyCaptureObserver {
public:
    virtual ~qzKeyCaptureObserver() = default;
    virtual void OnKeyCaptured(qzKeyControl& control) = 0;
};
void SetKeyCaptureObserver(qzKeyCaptureObserver* observer);

class qzKeyControl : public qzEntity {
    QZ_CLASS(qzKeyControl, qzEntity, QZ_ON(qzMessages::qzGameMenuInput, OnMenuInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnMenuUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnMenuRender),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    qzKeyControl();
    ~qzKeyControl() override;
    qzKeyControl(const qzKeyControl&) = delete;
    qzKeyControl& operator=(const qzKeyControl&) = delete;

    // Either bound slot's key did this this frame; false without an input system.
    bool WasPressed() const;
    bool WasReleased() const;
    // The larger of the two slots' analog values (`GetKeyAnalogValue`), never negative.
    float GetValue() const;
    // Either slot's value is at least 0.05.
    bool IsActive() const;
    bool IsBound() const { return codes[0] != -1 || codes[1] != -1; }

    // Watches the binding variable "<device>_<variable name of the slot>" (made empty when
    // missing) and takes its current value at once.
    void AttachBinding(const qzSharedString& deviceName, int32_t slot);
    // Stops watching every binding variable; the codes stay.
    void DetachBindings();
    // The code a binding variable's text stands for: a key name, else a decimal code; -1 for
    // empty text, an unknown name and 0.
    static int32_t CodeFromBindingText(const qzSharedString& text);

    // The binding variable of a slot: "<player's device>_<variable name of the slot>".
    qzSharedString BindingVariable(int32_t slot) const;
    // Unbinds the slot and empties its binding variable on the player's current device.
    void ClearBinding(int32_t slot);
    // Unless this control is shared: every control that is not shared loses the code.
    void ReleaseKeyElsewhere(int32_t code);

    // While waiting (capture slot 0 or 1): binds the first key taken this pass.
    void OnMenuInput(qzGameMenuInputMsg* payload);
    // Passed on to the entry just below the control in the dialog stack.
    void OnMenuUpdate(qzGameMenuUpdateMsg* payload);
    void OnMenuRender(qzGameMenuRenderMsg* payload);
    // Starts waiting for a key for the slot the clicked element names.
    void OnClicked(qzMenuMessage* payload);
    // The display name of the slot's key; unchanged while that slot waits.
    void OnText(qzMenuTextMsg* payload);

    int32_t codes[2] = {-1, -1};
    int32_t captureSlot = -1;
    int32_t player = 0;
    qzSharedString variableNames[2];  // "ForwardKey_0", "ForwardKey_1"
    uint8_t shared = 0;               // menu and character keys: may share keys with others

private:
    class Watcher final : public qzVariableListener {
    public:
        explicit Watcher(qzKeyControl* owner) : owner_(owner) {}
        bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

    private:
        qzKeyControl* owner_;
    };

    Watcher watcher_{this};
    bool attached_ = false;
};

// One key code's analog value 0..1: 1 while the key is down; the mouse's directions from this
// frame's movement (x 0.2, clamped); a joystick's axis directions from its axes as they stand;
// 0 for -1, for a button that is up and for a joystick that is not connected.
float GetKeyAnalogValue(int32_t code);

// Every key control alive, in construction order.
const std::vector<qzKeyControl*>& KeyControlList();
