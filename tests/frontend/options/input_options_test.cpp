// The controls screen as the menus reach it: a key control waiting for a key on top of the
// dialog stack, keys taken away from other actions, the device list, steering type and force
// feedback, and the default bindings restored for one player.
#include "frontend/options/input_options.h"

#include "app/core_commands.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/player_controls.h"
#include "menu/text_button.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"
#include "tests/vehicles/test_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Ties a captured key to the change tracker, so that tracker_.changed tells the tests whether a
// key was taken.
class MarkOnCapture final : public qzKeyCaptureObserver {
public:
    void OnKeyCaptured(qzKeyControl&) override { qzConfigFunc::MarkChanged(); }
};

// Three free-standing controls play the actions that compete for a key, while the defaults test
// uses the global controls found by name. Variables and named controls outlive a test, so SetUp
// saves the variables' texts and TearDown puts them back and unbinds the controls.
class InputOptionsTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        RegisterMenuElementKinds();  // the template rows are text buttons
        RegisterCoreCommands();      // VAR, which the default binding files run
        CreatePlayerControls();
        for (const char16_t* name : kVariables) {
            saved_.emplace_back(name, g_Variables.Get(name).Text());
        }
        g_Variables.Set(u"InputDevice0", u"Keyboard", true);
        // MarkChanged has no effect while tracking is off, so the tests could not see an edit
        // without this.
        tracker_.tracking = true;
        SetConfigChangeTracker(&tracker_);
        SetKeyCaptureObserver(&observer_);
    }
    void TearDown() override {
        // Controls come off their variables first; the Sets that restore the texts further down
        // would otherwise still reach them and change their codes.
        for (qzKeyControl* control : {&forward_, &left_, &menuKey_}) {
            control->DetachBindings();
        }
        for (const auto& [name, control] : NamedKeyControls()) {
            control->DetachBindings();
            // These controls live on after the test, so both slots also go back to -1, the code of
            // an unbound slot.
            control->codes[0] = control->codes[1] = -1;
        }
        for (const auto& [name, text] : saved_) {
            g_Variables.Set(name, text, true);
        }
        // Both globals point at members of this fixture and have to be cleared before it is
        // destroyed.
        SetKeyCaptureObserver(nullptr);
        SetConfigChangeTracker(nullptr);
        MenuTest::TearDown();
    }
    // A control of player 0 named like the game's, watching its Keyboard variables.
    static void Bind(qzKeyControl& control, const char16_t* action, bool shared = false) {
        control.player = 0;
        control.shared = shared ? 1 : 0;
        // The names are set before attaching, which puts the device in front: action ForwardKey,
        // device Keyboard and slot 1 give the variable Keyboard_ForwardKey_1.
        control.variableNames[0] = FormatString(u"%ls_0", action);
        control.variableNames[1] = FormatString(u"%ls_1", action);
        control.AttachBinding(u"Keyboard", 0);
        control.AttachBinding(u"Keyboard", 1);
    }
    // The element's name travels with the click because a key control reads its slot from the last
    // character. The stack may be null for functions that push nothing.
    static void Click(qzEntity* function, const char16_t* elementName, qzDialogStack* stack,
                      const qzPropertyList& parameters = qzPropertyList()) {
        qzGameMenuItem element;
        element.internalName = elementName;
        qzMenuClickedMsg click(stack);
        click.item = &element;
        click.parameters = parameters;
        SendMessageTo(function, qzMessages::qzMenuClicked, &click, 0);
    }
    // Sends input to the top entry alone, as a key control waiting there must get it before the
    // dialog below. The stack must not be empty.
    static void InputPass(qzDialogStack& stack) {
        qzGameMenuInputMsg input(&stack);
        SendMessageTo(stack.back(), qzMessages::qzGameMenuInput, &input, 0);
    }
    static qzSharedString Text(const char16_t* name) { return g_Variables.Get(name).Text(); }

    // A variable that a test writes belongs in this list, or its value leaks into later tests.
    static constexpr const char16_t* kVariables[] = {
        u"InputDevice0",          u"InputDevice2",        u"Keyboard_ForwardKey_0",
        u"Keyboard_ForwardKey_1", u"Keyboard_LeftKey_0",  u"Keyboard_LeftKey_1",
        u"Keyboard_MenuKeys_0",   u"Keyboard_MenuKeys_1", u"Pad_ForwardKey_0",
        u"Pad_ReverseKey_0",      u"Keyboard_InputType",  u"Keyboard_FFLevel"};
    qzKeyControl forward_, left_, menuKey_;
    TestKeys keys_;
    qzConfigChanged tracker_;
    MarkOnCapture observer_;
    std::vector<std::pair<const char16_t*, qzSharedString>> saved_;
};

TEST_F(InputOptionsTest, AClickedKeyBoxWaitsOnTopOfTheStackForTheNextKey) {
    const int32_t keyA = qzKeyControl::CodeFromBindingText(u"QZK_A");
    ASSERT_GT(keyA, 0);
    keys_.KeyNamesByCode[keyA] = u"QZK_A";
    g_Variables.Set(u"Keyboard_LeftKey_0", u"QZK_A", true);
    g_Variables.Set(u"Keyboard_MenuKeys_0", u"QZK_A", true);
    Bind(forward_, u"ForwardKey");
    Bind(left_, u"LeftKey");
    Bind(menuKey_, u"MenuKeys", true);
    // Without this check the -1 expected later could just mean that the control never had the key.
    ASSERT_EQ(left_.codes[0], keyA);

    qzDialogStack stack{&recorder_};
    Click(&forward_, u"Forward1", &stack);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.back(), &forward_);
    EXPECT_EQ(forward_.captureSlot, 1);

    // While it waits, the dialog below goes on updating, and the slot's text stays.
    qzGameMenuUpdateMsg update(&stack);
    SendMessageTo(stack.back(), qzMessages::qzGameMenuUpdate, &update, 0);
    EXPECT_EQ(recorder_.updates, 1);
    qzGameMenuItem slot;
    slot.internalName = u"Forward1";
    qzMenuTextMsg text;
    text.item = &slot;
    text.text = u"was";
    SendMessageTo(&forward_, qzMessages::qzMenuText, &text, 0);
    EXPECT_EQ(text.text.View(), u"was");

    // A held key, a mouse pushed only half way: nothing is taken.
    keys_.down.insert(keyA);
    keys_.mouse = {2.5f, 0.0f, 0.0f};
    InputPass(stack);
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_FALSE(tracker_.changed);

    // The key was merely down before; now it counts as newly pressed, which ends the wait. The
    // control leaves the stack and its slot goes back to -1.
    keys_.Press(keyA);
    InputPass(stack);
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(forward_.captureSlot, -1);
    EXPECT_EQ(forward_.codes[1], keyA);
    EXPECT_EQ(Text(u"Keyboard_ForwardKey_1").View(), u"QZK_A");
    // Taken away from the other action, kept by the shared menu key.
    EXPECT_EQ(left_.codes[0], -1);
    EXPECT_EQ(Text(u"Keyboard_LeftKey_0").Length(), 0);
    EXPECT_EQ(menuKey_.codes[0], keyA);
    EXPECT_TRUE(tracker_.changed);

    // A mouse pushed beyond one half is taken, by its name.
    Click(&forward_, u"Forward0", &stack);
    // Moves past the frame in which keyA was pressed, so that the mouse is the one new input this
    // capture sees.
    keys_.NextFrame();
    keys_.mouse = {3.0f, 0.0f, 0.0f};
    InputPass(stack);
    EXPECT_EQ(forward_.codes[0], 264);
    EXPECT_EQ(Text(u"Keyboard_ForwardKey_0").View(), u"QZK_MOUSERIGHT");

    // An element whose name ends in neither 0 nor 1 starts nothing.
    Click(&forward_, u"Forward", &stack);
    EXPECT_EQ(stack.size(), 1u);
}

TEST_F(InputOptionsTest, DefaultsRestoreOnlyTheChosenPlayersControls) {
    // The file names ForwardKey alone, so ReverseKey can show that the player's controls are
    // cleared before it runs.
    WriteHostFile(folder_ / "Misc" / "DefaultInput2.cfg", "VAR Pad_ForwardKey_0 QZK_UP\n");
    g_Variables.Set(u"InputDevice2", u"Pad", true);
    g_Variables.Set(u"Pad_ForwardKey_0", u"QZK_A", true);
    g_Variables.Set(u"Pad_ReverseKey_0", u"QZK_B", true);
    g_Variables.Set(u"Keyboard_ForwardKey_0", u"QZK_A", true);
    qzKeyControl* player2Forward = FindKeyControlByName(u"ForwardKey[2]");
    qzKeyControl* player2Reverse = FindKeyControlByName(u"ReverseKey[2]");
    qzKeyControl* player0Forward = FindKeyControlByName(u"ForwardKey[0]");
    ASSERT_NE(player2Forward, nullptr);
    player2Forward->AttachBinding(u"Pad", 0);
    player2Reverse->AttachBinding(u"Pad", 0);
    player0Forward->AttachBinding(u"Keyboard", 0);
    const int32_t keyA = qzKeyControl::CodeFromBindingText(u"QZK_A");

    qzDefaultInput defaults;
    qzPropertyList parameters;
    parameters.Set(u"PlayerIndex", u"2");
    Click(&defaults, u"Defaults", nullptr, parameters);
    // The click clears player 2's bindings and runs DefaultInput2.cfg; its VAR sets
    // Pad_ForwardKey_0, and the attached control turns the new text into a code.
    EXPECT_EQ(player2Forward->codes[0], qzKeyControl::CodeFromBindingText(u"QZK_UP"));
    EXPECT_EQ(player2Reverse->codes[0], -1);
    EXPECT_EQ(Text(u"Pad_ReverseKey_0").Length(), 0);
    EXPECT_EQ(player0Forward->codes[0], keyA);
    EXPECT_TRUE(tracker_.changed);

    // No defaults file: the player's controls stay cleared and the console says so.
    LogCapture log;
    parameters.Set(u"PlayerIndex", u"1");
    Click(&defaults, u"Defaults", nullptr, parameters);
    EXPECT_EQ(log.Count(u"^1The default controls Misc\\DefaultInput1.cfg are missing"), 1u);
    parameters.Set(u"PlayerIndex", u"7");
    Click(&defaults, u"Defaults", nullptr, parameters);
    EXPECT_EQ(log.Count(u"^1qzDefaultInput: there is no player 7"), 1u);
}

TEST_F(InputOptionsTest, TheDeviceListHoldsTheKeyboardThenEachPad) {
    WriteMenu("DeviceRow.qzMenu",
              "<qzTextButton><Pos x=\"8\" y=\"3\"/><Size x=\"100\" y=\"20\"/></qzTextButton>");
    keys_.joysticks = 2;
    keys_.joystickNames = {u"Pad One", u"Wheel X"};
    qzInputDeviceOption devices(0);
    auto list = std::make_unique<qzMultiList>();
    list->internalName = u"InputDevice0";
    qzMenuItemUpdateItemsMsg update;
    update.parameters.Set(u"Template", u"DeviceRow.qzMenu");
    update.item = list.get();
    // The message points at the list's own rows, so the second send finds the three rows from the
    // first and must not add more.
    update.rows = &list->Rows();
    SendMessageTo(&devices, qzMessages::qzMenuItemUpdateItems, &update, 0);
    SendMessageTo(&devices, qzMessages::qzMenuItemUpdateItems, &update, 0);  // built once
    ASSERT_EQ(list->Rows().size(), 3u);
    const char16_t* const names[] = {u"Keyboard", u"Pad_One", u"Wheel_X"};
    for (size_t i = 0; i < 3; ++i) {
        auto* row = static_cast<qzTextButton*>(list->Rows()[i]);
        // The space becomes an underscore in the internal name, which is the text written to
        // InputDevice0; the label keeps the space, as Wheel X shows.
        EXPECT_EQ(row->internalName.View(), std::u16string_view(names[i]));
        EXPECT_FLOAT_EQ(row->x, 0.0f);
        // Rows stand 24 apart from the top: 0, 24 and 48. The template's own position of 8, 3 is
        // dropped.
        EXPECT_FLOAT_EQ(row->y, 24.0f * static_cast<float>(i));
    }
    EXPECT_EQ(static_cast<qzTextButton*>(list->Rows()[2])->request.text.View(), u"Wheel X");

    // A choice writes the player's device.
    qzMenuItemSelectionChangedMsg change;
    change.item = list.get();
    change.row = list->Rows()[1];
    SendMessageTo(&devices, qzMessages::qzMenuItemSelectionChanged, &change, 0);
    EXPECT_EQ(Text(u"InputDevice0").View(), u"Pad_One");
}

TEST_F(InputOptionsTest, SteeringTypeAndForceFeedbackFollowThePlayersDevice) {
    qzInputType inputType(0);
    qzFFLevel ffLevel(0);
    // An empty text counts as 0, so the first click switches to 1 and the second back to 0.
    g_Variables.Set(u"Keyboard_InputType", u"", true);
    EXPECT_EQ(inputType.GetValue(), 0);
    Click(&inputType, u"Steering", nullptr);
    EXPECT_EQ(Text(u"Keyboard_InputType").View(), u"1");
    EXPECT_TRUE(tracker_.changed);
    Click(&inputType, u"Steering", nullptr);
    EXPECT_EQ(Text(u"Keyboard_InputType").View(), u"0");

    // The steering clicks set this; it is cleared so that the slider can be seen to leave it
    // alone.
    tracker_.changed = false;
    qzGameMenuItem slider;
    qzMenuItemValueChangedMsg moved;
    moved.item = &slider;
    moved.value = 0.5f;
    SendMessageTo(&ffLevel, qzMessages::qzMenuItemValueChanged, &moved, 0);
    EXPECT_EQ(Text(u"Keyboard_FFLevel").View(), u"0.500000");
    EXPECT_FALSE(tracker_.changed);
    // The variable name is built from the player's present device when asked for, so the same
    // objects now name Pad variables.
    g_Variables.Set(u"InputDevice0", u"Pad", true);
    EXPECT_EQ(ffLevel.VariableName().View(), u"Pad_FFLevel");
    EXPECT_EQ(inputType.VariableName().View(), u"Pad_InputType");
}

}  // namespace
