/*
 * Checks the built-in menu functions by sending them click, activate and deactivate messages and
 * looking at what is left behind: the dialog stack, queued console commands, opened links and log
 * lines. Some tests load a small menu and click at screen positions; others build a binding from a
 * function name and a property list and send it the message directly. The functions, the test
 * command and the link opener are registered globally, so the fixture puts them in place before a
 * test and takes them back in reverse order. A click just queues a console command, which runs
 * when the test calls ExecutePendingCommands.
 */
#include "menu/functions/engine_menu_functions.h"
#include "foundation/console_command.h"
#include "menu/functions/text_field.h"
#include "menu_events_fixture.h"
#include "tests/log_capture.h"

#include <string>
#include <vector>

namespace {

// A console command that remembers the argument texts it ran with.
class RecordedCommand final : public qzConsoleCommand {
public:
    RecordedCommand() : qzConsoleCommand(u"MENUTESTCMD") {}
    // emplace_back builds an owned string from the view, so the record stays valid after the
    // engine has dropped the argument text.
    void Execute(const qzSharedString& arguments) override { runs.emplace_back(arguments.View()); }
    std::vector<std::u16string> runs;
};

class EngineMenuFunctionsTest : public MenuEventsTest {
protected:
    void SetUp() override {
        MenuEventsTest::SetUp();
        RegisterEngineMenuFunctions();
        // The engine keeps a pointer to this fixture member, so TearDown has to remove it before
        // the fixture is destroyed.
        g_Engine.AddCommand(&command_);
        // Records the address in place of opening a browser and reports success. The lambda
        // captures the fixture, so it must be replaced before the fixture goes away.
        SetWebLinkOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        SetWebLinkOpener(nullptr);
        g_Engine.RemoveCommand(&command_);
        UnregisterEngineMenuFunctions();
        MenuEventsTest::TearDown();
    }
    // A 50 x 20 button at (x, y) whose click runs the binding written in `clicked` (a binding
    // takes the attributes written before its "Func").
    static std::string Button(int x, int y, const std::string& clicked) {
        // The attributes in `clicked` go into the tag as they stand, so the caller must write
        // "Func" last. A button at (100, 100) reaches to x 150 and y 120, which is why the tests
        // click at (110, 105).
        return "<qzTestBox><Pos x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\"/><Box w=\"50\" h=\"20\"/><Clicked " + clicked + "/></qzTestBox>";
    }
    static qzEntity* Function(const char16_t* name) { return FindMenuFunctionByName(name); }
    // Sends a click without a loaded menu or pointer. The binding is built anew on each call, so
    // whatever a function remembers between two clicks is kept outside the binding. `item` is the
    // clicked element, needed by the functions that act on it.
    static void Click(const char16_t* function, const qzPropertyList& parameters,
                      qzDialogStack* stack, qzGameMenuItem* item = nullptr) {
        qzMenuClickedMsg click(stack);
        click.item = item;
        SendClickToBinding(qzMenuFunctionBinding(qzSharedString(function), parameters), &click);
    }

    RecordedCommand command_;
    std::vector<std::string> opened_;
};

TEST_F(EngineMenuFunctionsTest, EveryBuiltInIsRegisteredUnderItsClassName) {
    const char16_t* names[] = {u"qzPushLinkFunc",   u"qzPopLinkFunc",   u"qzDialogFunc",
                               u"qzLoadScriptFunc", u"qzCursorPos",     u"qzTextKey",
                               u"qzWebLink",        u"qzActivateFunc",  u"qzDeactivateFunc",
                               u"qzListUpdater",    u"qzSlidingFunc",   u"qzSelectPopLinkFunc",
                               u"qzClearStackFunc", u"qzStackSwapFunc", u"qzRunCommandFunc",
                               u"qzRandomText",     u"qzScalingFunc",   u"qzAutoClick"};
    for (const char16_t* name : names) {
        qzEntity* function = Function(name);
        // Stops before the null function is used below. The message shows the length of the name
        // because a narrow stream does not print char16_t text.
        ASSERT_NE(function, nullptr) << std::u16string(name).size();
        EXPECT_EQ(function->GetTypeName()->View(), std::u16string_view(name));
    }
    // The text field is a base for concrete fields, not registered itself.
    EXPECT_EQ(Function(u"qzTextField"), nullptr);
}

TEST_F(EngineMenuFunctionsTest, AButtonRunsItsConsoleCommandAfterTheMenuHasFinished) {
    WriteMenu("Main.qzMenu",
              Button(100, 100, "Command=\"MENUTESTCMD\" Args=\"a b\" Func=\"qzRunCommandFunc\""));
    Open(u"Main.qzMenu");
    ClickAt(110, 105);
    // Never inside the menu's own dispatch: a command may delete the menu that is clicked.
    EXPECT_TRUE(command_.runs.empty());
    g_Engine.ExecutePendingCommands();
    EXPECT_EQ(command_.runs, std::vector<std::u16string>{u"a b"});

    LogCapture log;
    qzPropertyList parameters;
    // A line break would turn one command into two. The function refuses the whole text: nothing
    // is queued, and one line goes to the log.
    parameters.Set(u"Command", u"MENUTESTCMD\nEXIT");
    qzDialogStack stack;
    Click(u"qzRunCommandFunc", parameters, &stack);
    EXPECT_FALSE(g_Engine.HasPendingCommandLines());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(EngineMenuFunctionsTest, ALinkPushesAMenuAndAStackFunctionSwapsTheTopTwo) {
    WriteMenu("Main.qzMenu", Button(100, 100, "Link=\"Second.qzMenu\" Func=\"qzPushLinkFunc\""));
    WriteMenu("Second.qzMenu", Button(300, 300, "Func=\"qzStackSwapFunc\""));
    Open(u"Main.qzMenu");
    qzEntity* main = menu_->root;
    ClickAt(110, 105);
    ASSERT_EQ(menu_->dialogStack.size(), 2u);
    qzEntity* second = menu_->dialogStack.back();
    EXPECT_NE(second, main);
    // The second menu is on top of the stack, so its button at (300, 300) gets the click and
    // exchanges the two entries: {main, second} becomes {second, main}.
    ClickAt(310, 305);
    EXPECT_EQ(menu_->dialogStack, (qzDialogStack{second, main}));
    // The main menu is on top again: its button pushes once more, which raises the linked menu.
    ClickAt(110, 105);
    EXPECT_EQ(menu_->dialogStack, (qzDialogStack{main, second}));
}

TEST_F(EngineMenuFunctionsTest, StackSwapPositions) {
    // Just the addresses of these recorders matter; they serve as distinguishable stack entries.
    qzTestRecorder a, b, c;
    const struct {
        const char16_t* current;
        const char16_t* to;
        qzDialogStack before;
        qzDialogStack after;
    } kCases[] = {
        {nullptr, nullptr, {&a, &b, &c}, {&a, &c, &b}},  // the top two
        {nullptr, nullptr, {&a}, {&a}},                  // both positions become 0
        {nullptr, nullptr, {}, {}},
        {u"0", u"2", {&a, &b, &c}, {&c, &b, &a}},
        {u"-4", u"1", {&a, &b, &c}, {&b, &a, &c}},  // negative counts as 0
        {u"3", u"0", {&a, &b, &c}, {&a, &b, &c}},   // past the end: unchanged
    };
    // Inside the loop `c` is the table row and hides the recorder of the same name, which the
    // table has already taken the address of.
    for (const auto& c : kCases) {
        qzPropertyList parameters;
        // A null position leaves both parameters out, so the function falls back to its defaults,
        // the top entry and the one below it: positions 2 and 1 for three entries.
        if (c.current) {
            parameters.Set(u"CurIndex", c.current);
            parameters.Set(u"ToIndex", c.to);
        }
        qzDialogStack stack = c.before;
        Click(u"qzStackSwapFunc", parameters, &stack);
        EXPECT_EQ(stack, c.after) << c.before.size();
    }
}

TEST_F(EngineMenuFunctionsTest, StackAndCommandFunctionsActAlikeOnActivationAndDeactivation) {
    qzTestRecorder a, b;
    qzPropertyList parameters;
    parameters.Set(u"Command", u"MENUTESTCMD");
    for (const char16_t* name : {u"qzPopLinkFunc", u"qzSelectPopLinkFunc", u"qzClearStackFunc",
                                 u"qzStackSwapFunc", u"qzRunCommandFunc"}) {
        // The click's result is the reference. The two other messages then start from a fresh
        // stack with the same two entries and must end with the same stack and the same queue
        // state.
        qzDialogStack clicked{&a, &b};
        Click(name, parameters, &clicked);
        const bool clickQueued = g_Engine.HasPendingCommandLines();
        // Empties the queue, so that the check after the next message sees what that message
        // queued and not a leftover.
        g_Engine.ExecutePendingCommands();
        const qzMenuFunctionBinding binding(qzSharedString(name), parameters);
        for (const auto* kind : {&qzMessages::qzMenuActivate, &qzMessages::qzMenuDeactivate}) {
            qzDialogStack stack{&a, &b};
            qzMenuMessage message(&stack);
            ASSERT_TRUE(SendToBinding(binding, *kind, &message));
            EXPECT_EQ(stack, clicked) << kind->Text();
            EXPECT_EQ(g_Engine.HasPendingCommandLines(), clickQueued) << kind->Text();
            g_Engine.ExecutePendingCommands();
        }
    }
    // Of the five functions one reads "Command" and queues it: once for the click, once for the
    // activation and once for the deactivation.
    EXPECT_EQ(command_.runs.size(), 3u);
}

TEST_F(EngineMenuFunctionsTest, SelectPopRemovesTheNamedMenusDialogsAndKeepsOtherEntries) {
    WriteMenu("Main.qzMenu", Button(0, 0, "Func=\"Record\""));
    WriteMenu("Other.qzMenu", Button(0, 0, "Func=\"Record\""));
    std::vector<qzGameMenuItem*> main = Load(u"Main.qzMenu");
    std::vector<qzGameMenuItem*> other = Load(u"Other.qzMenu");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    // A stack entry that is not a menu dialog; it has to survive both removals.
    qzTestRecorder field;
    qzPropertyList byName;
    // The file is Main.qzMenu, so this name matches only if letter case is ignored.
    byName.Set(u"Name", u"main.QZMENU");
    qzDialogStack stack{main[0], &field, other[0]};
    Click(u"qzSelectPopLinkFunc", byName, &stack);
    EXPECT_EQ(stack, (qzDialogStack{&field, other[0]}));
    Click(u"qzSelectPopLinkFunc", qzPropertyList(), &stack);  // no name: every dialog
    EXPECT_EQ(stack, (qzDialogStack{&field}));
}

// A field that only has to exist for the stack functions.
class PlainField : public qzTextField {
    QZ_CLASS(PlainField, qzTextField)
};

TEST_F(EngineMenuFunctionsTest, ClearingTheStackStopsAFieldEditingAndTellsDialogsNothing) {
    WriteMenu("Main.qzMenu", Button(0, 0, "Func=\"Record\""));
    Open(u"Main.qzMenu");
    PlainField field;
    // The field is not part of the loaded menu. It is activated by hand with the menu's own stack,
    // the one that is cleared below.
    qzMenuMessage activate(&menu_->dialogStack);
    field.OnActivate(&activate);
    ASSERT_TRUE(field.editing);
    ASSERT_EQ(input_->TextReceivers().size(), 1u);
    // Without an active dialog here the last check of this test would prove nothing.
    ASSERT_TRUE(menu_->root->active);
    Click(u"qzClearStackFunc", qzPropertyList(), &menu_->dialogStack);
    EXPECT_TRUE(menu_->dialogStack.empty());
    EXPECT_FALSE(field.editing);
    // Text input must let go of the field when the stack is cleared; the field is a local object,
    // and a receiver left behind would point to a destroyed one.
    EXPECT_TRUE(input_->TextReceivers().empty());
    EXPECT_TRUE(menu_->root->active);  // no deactivation reached the dialog
}

TEST_F(EngineMenuFunctionsTest, MainMenuFunctionsWithoutAMainMenuSaySoAndDoNothing) {
    LogCapture log;
    qzPropertyList force;
    // Asks the functions to work on the main menu and not on the stack in the message. There is no
    // main menu here, so each of the three calls writes one log line and leaves the passed stack
    // alone.
    force.Set(u"ForceMenu", u"1");
    qzTestRecorder entry;
    qzDialogStack stack{&entry, &entry};
    for (const char16_t* name : {u"qzPopLinkFunc", u"qzClearStackFunc", u"qzStackSwapFunc"}) {
        Click(name, force, &stack);
    }
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(EngineMenuFunctionsTest, ActivateAndDeactivateFunctionsActOnTheClickedElement) {
    WriteMenu("Main.qzMenu", Button(100, 100, "Func=\"qzActivateFunc\""));
    Open(u"Main.qzMenu");
    qzGameMenuItem* button = menu_->root;
    // Switches the element off first, so that the activation below has a visible effect.
    button->Deactivate(&menu_->dialogStack);
    ASSERT_FALSE(button->active);
    // The functions find their target through the message's item; the empty property list names no
    // element.
    Click(u"qzActivateFunc", qzPropertyList(), &menu_->dialogStack, button);
    EXPECT_TRUE(button->active);
    Click(u"qzDeactivateFunc", qzPropertyList(), &menu_->dialogStack, button);
    EXPECT_FALSE(button->active);
}

TEST_F(EngineMenuFunctionsTest, WebLinksOpenOnlyWebAddressesAndRememberACachedOne) {
    qzDialogStack stack;
    qzPropertyList cache;
    cache.Set(u"URL", u"https://example.org/news");
    // With "Cache" set the click stores the address and opens nothing. The next click has no URL
    // of its own and opens the stored one.
    cache.Set(u"Cache", u"1");
    Click(u"qzWebLink", cache, &stack);
    EXPECT_TRUE(opened_.empty());
    Click(u"qzWebLink", qzPropertyList(), &stack);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/news"});

    LogCapture log;
    // The first four are refused with one log line each: a file address, text that looks like a
    // command line option, an address with a space, and a script. The last is opened, which shows
    // that the scheme is compared without case.
    for (const char16_t* url : {u"file:///etc/passwd", u"--help", u"http://a b", u"javascript:1",
                                u"HTTP://EXAMPLE.ORG/"}) {
        qzPropertyList link;
        link.Set(u"URL", url);
        Click(u"qzWebLink", link, &stack);
    }
    EXPECT_EQ(opened_.back(), "HTTP://EXAMPLE.ORG/");
    // One link from the cache and one from the list above.
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(log.Lines().size(), 4u);
}

TEST_F(EngineMenuFunctionsTest, DialogProbeWritesActivateAndDeactivate) {
    LogCapture log;
    qzDialogStack stack;
    qzMenuMessage message(&stack);
    // The messages go straight to the registered function, without a binding. The whole log is
    // compared afterwards, so one extra line would fail the test too.
    SendMessageTo(Function(u"qzDialogFunc"), qzMessages::qzMenuActivate, &message);
    SendMessageTo(Function(u"qzDialogFunc"), qzMessages::qzMenuDeactivate, &message);
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Activate", u"Deactivate"}));
}

}  // namespace
