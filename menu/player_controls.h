// The key controls of the four players: every game action of every player, bound to the keys
// of the device that player chose.
//
// Each player p names a device in "InputDevice<p>" ("Keyboard", or a pad's name); each control
// reads its two codes from the variables "<device>_<action>_0" and "<device>_<action>_1"
// ("Keyboard_ForwardKey_0", "Keyboard_GearKeys[2]_1"), so every device keeps its own bindings
// and two players on one device share them. The game's input handlers ask by player and action:
//
//     CreatePlayerControls();           // at start-up: 37 controls a player, 12 menu keys
//     AttachPlayerControls();           // with a video device: watch the binding variables
//     if (PlayerKeyControl(0, qzKeyAction::Forward).IsActive()) ...
//
// The default bindings are console lines in "Misc\DefaultInput<p>.cfg" that the start-up
// configuration runs (the demo's: arrows or W A S D to drive, space the handbrake, a pad's
// stick and buttons on the second slots). `qzInputType` ("<device>_InputType": 0 digital, else
// analog steering) and `qzFFLevel` ("<device>_FFLevel": the pad's force-feedback strength) are
// read per player through `PlayerInputType` and `PlayerFFLevel`.
//
// The options screens (frontend/options/input_options.h) register every control under its name
// ("ForwardKey[0]", "GearKeys[2][1]", "MenuKeys[11]"), list the devices, rebind a control by
// waiting for a key (menu/key_control.h) and restore the defaults. Without a video device
// nothing is attached and every control stays unbound (the dedicated server reads no keys).
// Main thread only.
#pragma once

#include "menu/key_control.h"

#include <cstdint>
#include <utility>
#include <vector>

// The actions, in the order each player's controls are made. Gear, menu, character and fire
// keys are actions with several keys (`index`).
enum class qzKeyAction : int32_t {
    Forward,
    Reverse,
    Left,
    Right,
    HandBrake,
    ShiftUp,
    ShiftDown,
    RamRight,
    RamLeft,
    CarJump,
    CarUnique,
    CarWeapon,
    Boost,
    Horn,
    ToggleLights,
    ChangeCamera,
    LookBack,
    PrevTrack,
    NextTrack,
    Respawn,
    Gear,  // GearKeys, 6 keys
    Clutch,
    Menu,       // MenuKeys, 12 keys, player 0's only
    Character,  // CharacterKeys, 4 keys
    SwitchEntity,
    Jump,
    Walk,
    Fire,  // FireKeys, 3 keys
    Count
};

constexpr int32_t kKeyControlPlayers = 4;
constexpr int32_t kGearKeyCount = 6;
constexpr int32_t kMenuKeyCount = 12;
constexpr int32_t kCharacterKeyCount = 4;
constexpr int32_t kFireKeyCount = 3;

// The action's name ("ForwardKey", "GearKeys").
const char16_t* KeyActionName(qzKeyAction action);
// How many keys the action has (1 for most).
int32_t KeyActionKeyCount(qzKeyAction action);

// Makes the 160 controls (named, with their players and variable names); a second call does
// nothing. Released at shutdown.
void CreatePlayerControls();
// Watches "InputDevice<p>" of every player; a change re-attaches that player's controls to the
// new device's binding variables. Only with a video device; false (nothing attached) without.
bool AttachPlayerControls();
void ReleasePlayerControls();

// The control of a player's action; an unbound control for anything that does not exist (no
// table, a player or index out of range, a menu key of a player other than 0).
const qzKeyControl& PlayerKeyControl(int32_t player, qzKeyAction action, int32_t index = 0);
// The same, to change (tests, the options screens); null where the const form gives the stand-in.
qzKeyControl* FindPlayerKeyControl(int32_t player, qzKeyAction action, int32_t index = 0);
// By registered name ("ForwardKey[0]", "GearKeys[2][1]", "MenuKeys[11]"), or null.
qzKeyControl* FindKeyControlByName(const qzSharedString& name);

// Every control with its registered name, in the order made (player by player, the actions in
// their order); empty before CreatePlayerControls.
std::vector<std::pair<qzSharedString, qzKeyControl*>> NamedKeyControls();

// The player's device name ("InputDevice<p>"; empty when undefined).
qzSharedString PlayerInputDevice(int32_t player);
// qzInputType: the integer of "<device>_InputType", 0 when undefined (0 digital, else analog).
int32_t PlayerInputType(int32_t player);
// qzFFLevel: the float of "<device>_FFLevel", 0 when undefined.
float PlayerFFLevel(int32_t player);
