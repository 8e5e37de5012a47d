// The controls screen's option functions: the device each player drives with, digital or analog
// steering, the force-feedback strength and the default key bindings.
//
// The key controls themselves (one per action and player, menu/player_controls.h) are menu
// functions of their own that show and capture keys (menu/key_control.h); LOADOPTIONS registers
// them under their names. The functions here:
//
// - `qzInputDeviceOption`, one per player, registered as "qzInputDevice<p>": a list named
//   "InputDevice<p>" shows and writes that player's device; its rows are built once per list
//   from the binding's "Template" menu ("Options_Controls_ListBoxTemplate.qzMenu" without one):
//   "Keyboard" (shown by the language text 1330020), then one row per pad, named after the pad
//   with blanks turned into "_", row i placed at ("OffsetX" x i, "OffsetY" (24) x i).
// - `qzInputType` and `qzFFLevel`, one per player (the menus reach player 0's): a click switches
//   "<device>_InputType" between 0 (digital) and 1 (analog), and a text shows the language text
//   whose number the binding's "Digital" or "Analog" gives; a slider shows and sets
//   "<device>_FFLevel" (not an option change to save).
// - `qzDefaultInput`: unbinds every control of the player "PlayerIndex" and runs
//   "Misc\DefaultInput<p>.cfg" at once, whose lines bind them again.
//
//     <qzTextButton><Text Func="qzInputType" Digital="1330030" Analog="1330031"/>
//       <Clicked Func="qzInputType"/></qzTextButton>
//     <qzTextButton><Clicked Func="qzDefaultInput" PlayerIndex="0"/></qzTextButton>
//
// The device watchers that re-attach a player's controls when "InputDevice<p>" changes are the
// key-control table's own (AttachPlayerControls); the input-type and force-feedback variables
// are named from the player's device whenever they are read, so they follow it too.
//
// Decisions:
// - The class of the device list is `qzInputDeviceOption`: the engine's input device interface
//   has the name `qzInputDevice` (app/engine_interfaces.h). Menus reach it by its registered
//   names only.
// - A default-input click for a player outside 0 to 3 changes nothing and says so; a missing
//   defaults file is reported, and the controls then stay unbound (they were cleared first).
// - A device row whose template element has no text child shows nothing but keeps its name.
// Main thread only.
#pragma once

#include "frontend/options/config_func.h"

#include <cstdint>

class qzInputDeviceOption : public qzConfigFunc {
    QZ_CLASS(qzInputDeviceOption, qzConfigFunc,
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    explicit qzInputDeviceOption(int32_t player = 0) : player(player) {}
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);

    int32_t player;
};

class qzInputType : public qzEntity {
    QZ_CLASS(qzInputType, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuText, OnText))
public:
    explicit qzInputType(int32_t player = 0) : player(player) {}
    // 0 digital, anything else analog; 0 when undefined.
    int32_t GetValue() const;
    qzSharedString VariableName() const;
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnText(qzMenuTextMsg* payload);

    int32_t player;
};

class qzFFLevel : public qzEntity {
    QZ_CLASS(qzFFLevel, qzEntity, QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnValueChanged))
public:
    explicit qzFFLevel(int32_t player = 0) : player(player) {}
    float GetValue() const;
    qzSharedString VariableName() const;
    virtual void OnValue(qzMenuValueMsg* payload);
    virtual void OnValueChanged(qzMenuItemValueChangedMsg* payload);

    int32_t player;
};

class qzDefaultInput : public qzEntity {
    QZ_CLASS(qzDefaultInput, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnClicked(qzMenuMessage* payload);
};

// Player p's input-type and force-feedback objects of the last LOADOPTIONS; null before it.
qzInputType* PlayerInputTypeOption(int32_t player);
qzFFLevel* PlayerFFLevelOption(int32_t player);
void SetPlayerInputOptions(int32_t player, qzInputType* inputType, qzFFLevel* ffLevel);
