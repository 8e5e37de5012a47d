/*
 * Serves the controls page of the options: a device list, two settings for each player and a reset
 * to default controls. The list is filled with the keyboard and the connected joysticks, each
 * turned into rows through a menu template. The two settings keep no value of their own; they read
 * and write a variable whose name is built from the player's current device. A small table holds
 * one pair of setting objects for each player, and the reset empties a player's bindings before it
 * loads that player's file.
 */
#include "frontend/options/input_options.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "input/input.h"
#include "menu/button.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/player_controls.h"
#include "menu/value_messages.h"

#include <array>
#include <vector>

namespace {

constexpr const char16_t* kDefaultDeviceTemplate = u"Options_Controls_ListBoxTemplate.qzMenu";
// The language text of the keyboard's row.
constexpr int kKeyboardTextKey = 1330020;

struct PlayerOptions {
    qzInputType* inputType = nullptr;
    qzFFLevel* ffLevel = nullptr;
};

// A static inside the function, built on the first call, so it can be used at any point of
// start-up. Both pointers of a player are null until SetPlayerInputOptions fills them, and nothing
// here deletes the objects.
std::array<PlayerOptions, kKeyControlPlayers>& Players() {
    static std::array<PlayerOptions, kKeyControlPlayers> players;
    return players;
}

// Every element of the template becomes a row named `name` showing `text`.
void AddDeviceRows(std::vector<qzGameMenuItem*>& rows, const qzSharedString& templateName,
                   const qzSharedString& name, const qzSharedString& text) {
    // A template with two top elements gives two rows for the device, both with the same name and
    // text.
    std::vector<qzGameMenuItem*> roots;
    LoadMenu(roots, templateName, false, qzPropertyList());
    for (qzGameMenuItem* element : roots) {
        // The list owns its rows, not the loader's register of menu roots.
        ReleaseMenuRoot(element);
        element->internalName = name;
        ShowRowText(element, text);
        rows.push_back(element);
    }
}

}  // namespace

qzInputType* PlayerInputTypeOption(int32_t player) {
    // A number out of range gives null, the same answer as for a player without options, so
    // callers need only one test.
    return player >= 0 && player < kKeyControlPlayers ? Players()[player].inputType : nullptr;
}

qzFFLevel* PlayerFFLevelOption(int32_t player) {
    return player >= 0 && player < kKeyControlPlayers ? Players()[player].ffLevel : nullptr;
}

void SetPlayerInputOptions(int32_t player, qzInputType* inputType, qzFFLevel* ffLevel) {
    if (player >= 0 && player < kKeyControlPlayers) {
        // Replaces both pointers together; passing null for one clears it, whatever it held
        // before.
        Players()[player] = {inputType, ffLevel};
    }
}

// --- qzInputDeviceOption ---------------------------------------------------------------------

void qzInputDeviceOption::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    // A list that already has rows is left alone, so asking again does not add the devices twice.
    if (!payload->rows || !payload->rows->empty()) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    const qzSharedString templateName = parameters.Contains(u"Template")
                                            ? parameters.Get(u"Template").Text()
                                            : qzSharedString(kDefaultDeviceTemplate);
    std::vector<qzGameMenuItem*> rows;
    // Added before the joysticks are asked for, so the keyboard comes first and is listed even
    // when there is no input object.
    AddDeviceRows(rows, templateName, u"Keyboard", g_Engine.Language().GetText(kKeyboardTextKey));
    if (qzInput* input = EngineInput()) {
        for (int32_t joystick = 0; joystick < input->GetJoystickCount(); ++joystick) {
            qzSharedString name;
            int32_t productId = 0, instanceId = 0;
            input->GetJoystickName(joystick, name, productId, instanceId);
            // Only the row's name gets underscores, the shown text keeps its spaces: "Game Pad 1"
            // becomes a row named "Game_Pad_1" that reads "Game Pad 1". Two joysticks with one
            // name give rows with the same name.
            std::u16string rowName(name.View());
            for (char16_t& ch : rowName) {
                if (ch == u' ') {
                    ch = u'_';
                }
            }
            AddDeviceRows(
                rows, templateName,
                qzSharedString::FromWide(rowName.data(), static_cast<int32_t>(rowName.size())),
                name);
        }
    }
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    // The 24 applies only when "OffsetY" is absent; a given 0 is kept and puts all button rows at
    // the same height.
    const float offsetY =
        parameters.Contains(u"OffsetY") ? parameters.Get(u"OffsetY").GetFloat(0.0f) : 24.0f;
    for (qzGameMenuItem* row : rows) {
        // Placed at the offsets (not moved by them), then bound to the list.
        if (row->IsKindOf(qzButton::kTypeId)) {
            auto* button = static_cast<qzButton*>(row);
            // Clears the template's own position, so that AppendListRow alone places the row. With
            // the default offset the rows lie at 0, 24 and 48.
            button->x = 0.0f;
            button->y = 0.0f;
        }
        AppendListRow(payload, row, offsetX, offsetY);
    }
}

// --- qzInputType, qzFFLevel ------------------------------------------------------------------

qzSharedString qzInputType::VariableName() const {
    // The device is looked up on each call, so after a change of device the same object works on
    // another variable. For a device named "Keyboard" that is "Keyboard_InputType". Players with
    // the same device name share one setting.
    return FormatString(u"%ls_InputType", PlayerInputDevice(player).CStr());
}

int32_t qzInputType::GetValue() const {
    return g_Variables.Get(VariableName()).GetInt(0);
}

void qzInputType::OnClicked(qzMenuMessage*) {
    // Zero becomes 1 and any other value becomes 0, so a stored 2 also turns into 0. The value
    // therefore differs after each click.
    g_Variables.Set(VariableName(), FormatString(u"%d", GetValue() == 0 ? 1 : 0));
    qzConfigFunc::MarkChanged();
}

void qzInputType::OnText(qzMenuTextMsg* payload) {
    // The parameters "Digital" and "Analog" hold numbers of language texts, not the words to show.
    // A missing one asks for text 0.
    const char16_t* parameter = GetValue() == 0 ? u"Digital" : u"Analog";
    payload->text = g_Engine.Language().GetText(payload->parameters.Get(parameter).GetInt(0));
}

qzSharedString qzFFLevel::VariableName() const {
    return FormatString(u"%ls_FFLevel", PlayerInputDevice(player).CStr());
}

float qzFFLevel::GetValue() const {
    return g_Variables.Get(VariableName()).GetFloat(0.0f);
}

void qzFFLevel::OnValue(qzMenuValueMsg* payload) {
    payload->value = GetValue();
}

void qzFFLevel::OnValueChanged(qzMenuItemValueChangedMsg* payload) {
    // Stored with six decimals, so 0.5 becomes "0.500000", which GetValue reads back as a float.
    g_Variables.Set(VariableName(), FormatString(u"%f", static_cast<double>(payload->value)));
}

// --- qzDefaultInput --------------------------------------------------------------------------

void qzDefaultInput::OnClicked(qzMenuMessage* payload) {
    const int32_t player = payload->parameters.Get(u"PlayerIndex").GetInt(0);
    // Checked first because the number also goes into the file name below.
    if (player < 0 || player >= kKeyControlPlayers) {
        ConsolePrintf(&g_Console, "^1qzDefaultInput: there is no player %d", player);
        return;
    }
    // Both bindings of each of the player's controls are emptied before the file is loaded, so a
    // key the defaults do not mention cannot survive. Controls of other players are left alone.
    for (const auto& [name, control] : NamedKeyControls()) {
        if (control->player == player) {
            control->ClearBinding(0);
            control->ClearBinding(1);
        }
    }
    const qzSharedString file = FormatString(u"Misc\\DefaultInput%d.cfg", player);
    // For player 1 this is Misc\DefaultInput1.cfg. If it is missing, the controls stay unbound,
    // and the options are marked changed all the same because the bindings were already cleared.
    if (!g_CommandQueue.LoadFile(file, true)) {
        ConsolePrintf(&g_Console, "^1The default controls %ls are missing", file.CStr());
    }
    qzConfigFunc::MarkChanged();
}
