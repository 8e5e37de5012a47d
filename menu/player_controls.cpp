/*
 * Keeps one table of key controls for the players and answers lookups by player and action or by
 * registered name. The table is built first; attaching then adds one listener per player to that
 * player's device variable, and a change there rebinds the player's controls. Attaching before the
 * table exists fails, and lookups then find nothing. Release unhooks the listeners and drops the
 * table, which ends the life of every control pointer handed out from it.
 */
#include "menu/player_controls.h"

#include "app/engine.h"

#include <array>
#include <memory>
#include <vector>

namespace {

struct ActionInfo {
    const char16_t* name;
    // Also the number of consecutive slots the action takes in a player's run of controls.
    int32_t keys;
    bool shared;
};

// Indexed by the numeric value of `qzKeyAction`, so the rows must stay in the enum's order. A row
// too few still compiles and leaves a null name and zero keys at the end.
constexpr std::array<ActionInfo, static_cast<size_t>(qzKeyAction::Count)> kActions{{
    {u"ForwardKey", 1, false},
    {u"ReverseKey", 1, false},
    {u"LeftKey", 1, false},
    {u"RightKey", 1, false},
    {u"HandBrakeKey", 1, false},
    {u"ShiftUpKey", 1, false},
    {u"ShiftDownKey", 1, false},
    {u"RamKeyRight", 1, false},
    {u"RamKeyLeft", 1, false},
    {u"CarJumpKey", 1, false},
    {u"CarUniqueKey", 1, false},
    {u"CarWeaponKey", 1, false},
    {u"BoostKey", 1, false},
    {u"HornKey", 1, false},
    {u"ToggleLightsKey", 1, false},
    {u"ChangeCameraKey", 1, false},
    {u"LookBackKey", 1, false},
    {u"PrevTrackKey", 1, false},
    {u"NextTrackKey", 1, false},
    {u"RespawnKey", 1, false},
    {u"GearKeys", kGearKeyCount, false},
    {u"Clutch", 1, false},
    {u"MenuKeys", kMenuKeyCount, true},
    {u"CharacterKeys", kCharacterKeyCount, true},
    {u"SwitchEntityKey", 1, false},
    {u"JumpKey", 1, false},
    {u"WalkKey", 1, false},
    {u"FireKeys", kFireKeyCount, false},
}};

// Does no range check; callers test the action first.
const ActionInfo& Info(qzKeyAction action) {
    return kActions[static_cast<size_t>(action)];
}

// A control and its registered name.
struct NamedControl {
    qzSharedString name;
    qzKeyControl control;
};

// A player's device watcher: re-attaches the player's controls to the device's variables.
class DeviceWatcher final : public qzVariableListener {
public:
    explicit DeviceWatcher(int32_t player) : player_(player) {}
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

private:
    int32_t player_;
};

// Controls and watchers sit behind `unique_ptr`, so their addresses hold while the vectors grow.
// The variable system and callers of the lookups keep such raw pointers.
struct Table {
    // [player][action] -> the first of the action's controls; menu keys only for player 0.
    std::vector<std::unique_ptr<NamedControl>> controls;
    std::array<std::array<int32_t, static_cast<size_t>(qzKeyAction::Count)>, kKeyControlPlayers>
        first{};
    std::vector<std::unique_ptr<DeviceWatcher>> watchers;
};

// Null before creation and again after release, so each user tests it.
std::unique_ptr<Table>& TheTable() {
    static std::unique_ptr<Table> table;
    return table;
}

// Allocated once and not deleted, so a reference to it stays valid even during static destruction.
qzKeyControl& Unbound() {
    static qzKeyControl* unbound = new qzKeyControl();  // never attached, lives to the end
    return *unbound;
}

// `text` is the new device name. The variable's name is ignored because each watcher already knows
// its player.
bool DeviceWatcher::OnChanged(const qzSharedString&, const qzSharedString& text) {
    Table* table = TheTable().get();
    if (table == nullptr) {
        return true;
    }
    for (const std::unique_ptr<NamedControl>& entry : table->controls) {
        qzKeyControl& control = entry->control;
        if (control.player != player_) {
            continue;
        }
        // The old device's bindings go first, then both slots attach to the new device; otherwise
        // the control would still be tied to the old one.
        control.DetachBindings();
        control.AttachBinding(text, 0);
        control.AttachBinding(text, 1);
    }
    return true;
}

// The device is looked up on each call, so a device change shows at the next read. With device
// "Keyboard" and setting "InputType" the result is "Keyboard_InputType".
qzSharedString DeviceVariable(int32_t player, const char16_t* setting) {
    return FormatString(u"%ls_%ls", PlayerInputDevice(player).CStr(), setting);
}

}  // namespace

// The enum is signed, so both ends are tested before the unchecked table access; `Count` itself
// counts as out of range.
const char16_t* KeyActionName(qzKeyAction action) {
    return action < qzKeyAction::Count && action >= qzKeyAction::Forward ? Info(action).name : u"";
}

int32_t KeyActionKeyCount(qzKeyAction action) {
    return action < qzKeyAction::Count && action >= qzKeyAction::Forward ? Info(action).keys : 0;
}

void CreatePlayerControls() {
    std::unique_ptr<Table>& table = TheTable();
    if (table != nullptr) {
        return;
    }
    table = std::make_unique<Table>();
    for (int32_t player = 0; player < kKeyControlPlayers; ++player) {
        for (size_t a = 0; a < kActions.size(); ++a) {
            const ActionInfo& info = kActions[a];
            // -1 marks an action without controls. The array starts zeroed, and a 0 left here
            // would point at player 0's first control.
            table->first[static_cast<size_t>(player)][a] = -1;
            const bool menuKeys = static_cast<qzKeyAction>(a) == qzKeyAction::Menu;
            if (menuKeys && player != 0) {
                continue;
            }
            // Player 0 takes 49 slots, 12 of them menu keys, so player 1 starts at 49. Its gear
            // keys follow 20 single-key actions and begin at 69.
            table->first[static_cast<size_t>(player)][a] =
                static_cast<int32_t>(table->controls.size());
            for (int32_t k = 0; k < info.keys; ++k) {
                auto entry = std::make_unique<NamedControl>();
                qzKeyControl& control = entry->control;
                control.player = player;
                control.shared = info.shared ? 1 : 0;
                // A single-key action has the player in its only bracket, as in "ForwardKey[1]".
                // With several keys the key index comes first, then the player, except that menu
                // keys carry the key index alone. Variable names leave the player out, which lets
                // players on one device share bindings.
                if (info.keys == 1) {
                    entry->name = FormatString(u"%ls[%d]", info.name, player);
                    control.variableNames[0] = FormatString(u"%ls_0", info.name);
                    control.variableNames[1] = FormatString(u"%ls_1", info.name);
                } else {
                    entry->name = menuKeys ? FormatString(u"%ls[%d]", info.name, k)
                                           : FormatString(u"%ls[%d][%d]", info.name, k, player);
                    control.variableNames[0] = FormatString(u"%ls[%d]_0", info.name, k);
                    control.variableNames[1] = FormatString(u"%ls[%d]_1", info.name, k);
                }
                table->controls.push_back(std::move(entry));
            }
        }
    }
}

bool AttachPlayerControls() {
    Table* table = TheTable().get();
    // A repeated call also returns false and leaves the first watchers in place, so false does not
    // prove that nothing is attached.
    if (table == nullptr || g_Engine.Video() == nullptr || !table->watchers.empty()) {
        return false;
    }
    for (int32_t player = 0; player < kKeyControlPlayers; ++player) {
        table->watchers.push_back(std::make_unique<DeviceWatcher>(player));
        g_Variables.AddListener(FormatString(u"InputDevice%d", player),
                                table->watchers.back().get(), qzSharedString());
    }
    return true;
}

void ReleasePlayerControls() {
    std::unique_ptr<Table>& table = TheTable();
    if (table == nullptr) {
        return;
    }
    // The variable system holds raw watcher pointers, so they are removed before the reset
    // destroys the watchers.
    for (const std::unique_ptr<DeviceWatcher>& watcher : table->watchers) {
        g_Variables.RemoveListenerEverywhere(watcher.get());
    }
    table.reset();
}

qzKeyControl* FindPlayerKeyControl(int32_t player, qzKeyAction action, int32_t index) {
    Table* table = TheTable().get();
    // The action is tested before `Info` indexes with it. The index limit keeps the lookup inside
    // the action's own block, since a larger one would land on the next action's control.
    if (table == nullptr || player < 0 || player >= kKeyControlPlayers ||
        action < qzKeyAction::Forward || action >= qzKeyAction::Count || index < 0 ||
        index >= Info(action).keys) {
        return nullptr;
    }
    const int32_t first = table->first[static_cast<size_t>(player)][static_cast<size_t>(action)];
    if (first < 0) {
        return nullptr;
    }
    // For player 1, gear key 2, this is 69 + 2 = slot 71.
    return &table->controls[static_cast<size_t>(first + index)]->control;
}

const qzKeyControl& PlayerKeyControl(int32_t player, qzKeyAction action, int32_t index) {
    qzKeyControl* control = FindPlayerKeyControl(player, action, index);
    return control != nullptr ? *control : Unbound();
}

// Linear search that ignores case and returns the first match.
qzKeyControl* FindKeyControlByName(const qzSharedString& name) {
    Table* table = TheTable().get();
    if (table == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<NamedControl>& entry : table->controls) {
        if (entry->name.EqualsNoCase(name)) {
            return &entry->control;
        }
    }
    return nullptr;
}

// The names are paired with pointers into the table, so the list must not be used after
// `ReleasePlayerControls`.
std::vector<std::pair<qzSharedString, qzKeyControl*>> NamedKeyControls() {
    std::vector<std::pair<qzSharedString, qzKeyControl*>> named;
    if (Table* table = TheTable().get()) {
        for (const std::unique_ptr<NamedControl>& entry : table->controls) {
            named.emplace_back(entry->name, &entry->control);
        }
    }
    return named;
}

qzSharedString PlayerInputDevice(int32_t player) {
    return g_Variables.Get(FormatString(u"InputDevice%d", player)).Text();
}

int32_t PlayerInputType(int32_t player) {
    return g_Variables.Get(DeviceVariable(player, u"InputType")).GetInt(0);
}

float PlayerFFLevel(int32_t player) {
    return g_Variables.Get(DeviceVariable(player, u"FFLevel")).GetFloat(0.0f);
}
