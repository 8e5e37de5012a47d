/*
 * Tests binding keys to console commands, from parsing the bind line to running the bound command.
 * Binding fills a global list; after each input update the bindings are checked against the keys,
 * and those that fire queue a command line in the engine. A recording command takes the place of a
 * real one and keeps the arguments it receives, so the tests can compare what ran and in which
 * order. List, engine and command are global or registered globally, so the fixture clears and
 * detaches them around each test.
 */
#include "input/key_bindings.h"
#include "app/engine.h"
#include "tests/input/input_fixture.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Collects the lines the bindings queue, as the engine runs them at the end of a frame.
class RecordCommand final : public qzConsoleCommand {
public:
    RecordCommand() : qzConsoleCommand(u"RECORDKEY") {}
    // Stores a copy of the text, so the lines stay valid after the arguments are gone.
    void Execute(const qzSharedString& arguments) override { lines.emplace_back(arguments.View()); }
    std::vector<std::u16string> lines;
};

class KeyBindingTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        g_KeyBindings.clear();
        g_Engine.AddCommand(&record_);
        g_Engine.Attach(nullptr, nullptr, input_.get());
    }
    void TearDown() override {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        // The engine holds a pointer to this member, so it must be taken out before the fixture is
        // destroyed.
        g_Engine.RemoveCommand(&record_);
        g_KeyBindings.clear();
        InputTest::TearDown();
    }
    // One engine frame as far as bindings go: input first, then the bindings, then the
    // queued lines.
    void EngineFrame() {
        Frame();
        bind_.OnInput();
        g_Engine.ExecutePendingCommands();
    }

    qzBindCommand bind_;
    qzUnbindCommand unbind_;
    RecordCommand record_;
};

}  // namespace

TEST_F(KeyBindingTest, BindSplitsAtTheFirstThreeBlanksAndFindsKeysInAnyCase) {
    // After key, mode and command the rest is kept as it stands, including the two blanks inside
    // "one two  three".
    bind_.Execute(u"qzk_f1 down RECORDKEY one two  three");
    bind_.Execute(u"QZK_A  RECORDKEY");
    bind_.Execute(u"QZK_B PRESSED");
    ASSERT_EQ(g_KeyBindings.size(), 3u);
    const qzKeyBinding& first = g_KeyBindings[0];
    EXPECT_EQ(std::u16string(first.keyName.View()), u"qzk_f1");
    EXPECT_EQ(first.code, 59);
    EXPECT_EQ(first.mode, qzKeyBinding::kDown);
    EXPECT_EQ(std::u16string(first.command.View()), u"RECORDKEY");
    EXPECT_EQ(std::u16string(first.arguments.View()), u"one two  three");
    // Two blanks in a row: an empty mode, stored to never fire.
    EXPECT_EQ(g_KeyBindings[1].mode, qzKeyBinding::kNever);
    EXPECT_EQ(std::u16string(g_KeyBindings[1].command.View()), u"RECORDKEY");
    EXPECT_TRUE(g_KeyBindings[1].arguments.IsEmpty());
    // A line that ends after the mode is still stored, with an empty command and no arguments.
    EXPECT_EQ(g_KeyBindings[2].mode, qzKeyBinding::kPressed);
    EXPECT_TRUE(g_KeyBindings[2].command.IsEmpty());
    EXPECT_TRUE(g_KeyBindings[2].arguments.IsEmpty());
}

TEST_F(KeyBindingTest, AnUnknownKeyIsReportedAndNothingStored) {
    LogCapture log;
    bind_.Execute(u"QZK_NOPE DOWN EXIT");
    // The message repeats the whole line as typed, not just the unknown key.
    EXPECT_EQ(log.Count(u"BIND ^1QZK_NOPE DOWN EXIT^7 failed "), 1u);
    EXPECT_TRUE(g_KeyBindings.empty());
}

TEST_F(KeyBindingTest, ABoundKeyRunsItsCommandOncePerPress) {
    bind_.Execute(u"QZK_SPACE DOWN RECORDKEY down");
    bind_.Execute(u"QZK_SPACE UP RECORDKEY up");
    bind_.Execute(u"QZK_SPACE PRESSED RECORDKEY held");
    bind_.Execute(u"QZK_SPACE DOWN RECORDKEY second");
    // An unknown mode is accepted, but the binding never fires.
    bind_.Execute(u"QZK_SPACE SOMETIMES RECORDKEY never");
    Key(57, true);
    EngineFrame();
    // The lines come in the order of binding, not grouped by mode: "held" stands between the two
    // bindings for the press.
    EXPECT_EQ(record_.lines, (std::vector<std::u16string>{u"down", u"held", u"second"}));
    record_.lines.clear();
    EngineFrame();
    EngineFrame();
    EXPECT_EQ(record_.lines, (std::vector<std::u16string>{u"held", u"held"}));
    record_.lines.clear();
    Key(57, false);
    // In the frame of the release the key is no longer down, so only the UP binding fires and
    // "held" is not queued again.
    EngineFrame();
    EXPECT_EQ(record_.lines, (std::vector<std::u16string>{u"up"}));
}

TEST_F(KeyBindingTest, UnbindRemovesByNameOrAll) {
    bind_.Execute(u"QZK_A DOWN RECORDKEY a");
    bind_.Execute(u"qzk_a UP RECORDKEY a");
    bind_.Execute(u"QZK_B DOWN RECORDKEY b");
    // One call removes both bindings of the key, although they were made with different case. Code
    // 48, the key B, is left.
    unbind_.Execute(u"Qzk_A");
    ASSERT_EQ(g_KeyBindings.size(), 1u);
    EXPECT_EQ(g_KeyBindings[0].code, 48);
    unbind_.Execute(u"all");
    EXPECT_TRUE(g_KeyBindings.empty());
}

TEST_F(KeyBindingTest, TheFirstBindHooksTheBindingsIntoTheEngineOnce) {
    // Other callbacks may be registered already, so the test measures the growth and not the
    // total.
    const size_t before = g_Engine.inputCallbacks.size();
    bind_.Execute(u"QZK_A DOWN RECORDKEY a");
    bind_.Execute(u"QZK_B DOWN RECORDKEY b");
    EXPECT_EQ(g_Engine.inputCallbacks.size(), before + 1);
    Key(30, true);
    Frame();
    // Goes through the registered callback instead of calling the bind command directly, to show
    // that the hook itself queues the line.
    g_Engine.inputCallbacks.back()->OnInput(kFrame);
    g_Engine.ExecutePendingCommands();
    EXPECT_EQ(record_.lines, (std::vector<std::u16string>{u"a"}));
    Key(30, false);
}
