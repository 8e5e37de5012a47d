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
// Every control is in one list (`KeyControlList`, construction order) for as long as it lives,
// so a caller can ask whether any bound control moved. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzKeyControl : public qzEntity {
    QZ_CLASS(qzKeyControl, qzEntity)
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

    int32_t codes[2] = {-1, -1};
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
