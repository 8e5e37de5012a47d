/*
 * Drives the in-game console with host key, text and mouse events, and tests its line buffer and
 * input line on their own as well. Posted events reach the input system through
 * g_Engine.UserInput, go on to the console and its input line, and a submitted line ends up in the
 * engine's command queue. Nothing in that queue runs until a test calls ExecutePendingCommands.
 * The engine, its queue and the console key flag are global, so tests that change them have to
 * restore them.
 */
#include "menu/console/gui_console.h"
#include "app/engine_commands.h"
#include "foundation/console_command.h"
#include "input/di8_input.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/menu_commands.h"
#include "menu/multi_list.h"
#include "menu/text_button.h"
#include "platform/input/input_injection.h"
#include "platform/window/native_window.h"
#include "tests/menu/menu_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Key codes in DirectInput numbering, the form in which PostKey takes them here.
constexpr int32_t kConsoleKey = 41;
constexpr int32_t kEscape = 1;
constexpr int32_t kReturn = 28;
constexpr int32_t kUp = 200;
constexpr int32_t kDown = 208;
// Sixty steps make one second, which the sliding test counts on.
constexpr float kFrameTime = 1.0f / 60.0f;

class RecordedCommand final : public qzConsoleCommand {
public:
    RecordedCommand() : qzConsoleCommand(u"CONSOLETESTCMD") {}
    void Execute(const qzSharedString& arguments) override { runs.emplace_back(arguments.View()); }
    std::vector<std::u16string> runs;
};

// Reads a menu of the demo data, found two levels above the test data directory. A file that
// cannot be opened gives an empty string and no error, so the failure shows up later as a console
// without its elements.
std::string ReadDemoMenu(const char* name) {
    std::ifstream file(fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Menu" / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The engine with an input system, a stand-in video device and the console attached, driven
// by host key events one engine input step at a time.
class GUIConsoleTest : public LiveMenuTest {
protected:
    // SDL reads this variable when its video part starts, so it is set before the first test of
    // the suite; the last argument replaces a value already in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        LiveMenuTest::SetUp();
        // Events an earlier test left in the queue would otherwise count as this test's first
        // input.
        qz::platform::DiscardPostedEvents();
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
        g_Engine.Attach(&video_, nullptr, input_.get());
        g_Engine.AddCommand(&command_);
        // The tests run with the demo's real console menus, copied to the folder the menu loader
        // reads in tests.
        WriteMenu("Console.qzMenu", ReadDemoMenu("Console.qzMenu"));
        WriteMenu("ConsoleLine.qzMenu", ReadDemoMenu("ConsoleLine.qzMenu"));
        console_ = new qzGUIConsole();
        g_Engine.AttachConsole(console_);
    }
    void TearDown() override {
        // The console goes first, while the input system and the video device are still attached.
        // It belongs to the engine, so console_ must not be deleted here or used after this line.
        g_Engine.AttachConsole(nullptr);
        g_Engine.RemoveCommand(&command_);
        // The engine has to forget the input system before it is destroyed on the next line.
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        qz::platform::DiscardPostedEvents();
        LiveMenuTest::TearDown();
    }
    // One step: the host's events reach the engine first, then the console advances by the same
    // time. Queued commands are not run here, so a test can look at the queue's effect before and
    // after.
    void Frame() {
        g_Engine.UserInput(kFrameTime);
        console_->Update(kFrameTime);
    }
    // Key down and key up each get a step of their own, so the input system sees both changes. An
    // ASSERT that fails in this helper leaves the helper, not the calling test.
    void Press(int32_t code) {
        ASSERT_TRUE(qz::platform::PostKey(code, true));
        Frame();
        ASSERT_TRUE(qz::platform::PostKey(code, false));
        Frame();
    }
    // Text takes the way of window messages: the pump hands over character messages, each is
    // passed to the input system as one UTF-16 unit, and the following step delivers them. Waiting
    // events are dropped first, so the pump meets nothing but this text.
    void Type(const std::string& utf8) {
        qz::platform::DiscardPostedEvents();
        int32_t w = 0, h = 0;
        qz::platform::DesktopSize(w, h);
        qz::platform::PostText(utf8);
        qz::platform::PumpWindowMessages(
            [this](qz::platform::NativeWindow*, const qz::platform::WindowMessage& message) {
                if (message.id == qz::platform::kMessageChar) {
                    input_->OnChar(static_cast<char16_t>(message.wParam));
                }
            });
        Frame();
    }
    // Movement, press and release are separate steps, so the element under the pointer is known
    // before the button goes down.
    void Click(int32_t x, int32_t y) {
        qz::platform::PostMouseMotion(x, y, x, y);
        Frame();
        qz::platform::PostMouseButton(0, true, x, y);
        Frame();
        qz::platform::PostMouseButton(0, false, x, y);
        Frame();
    }
    std::u16string InputText() const {
        return std::u16string(console_->Input().editBuffer.text.View());
    }

    std::unique_ptr<qzDI8Input> input_;
    RecordedCommand command_;
    qzGUIConsole* console_ = nullptr;  // the engine's
};

TEST_F(GUIConsoleTest, TheKeyOpensEscapeClosesAndATypedCommandRunsAndIsRecalled) {
    Press(kConsoleKey);
    ASSERT_TRUE(g_Engine.IsConsoleOpen());
    ASSERT_NE(console_->Menu(), nullptr);
    Type("x");
    EXPECT_EQ(InputText(), u"x");  // typing starts with the first opening
    Press(kEscape);
    EXPECT_EQ(InputText(), u"x");
    Type("y");  // a closed console takes no typing
    EXPECT_EQ(InputText(), u"x");
    // Escape keeps the unfinished line, so the "x" is removed by hand to let the next typing start
    // from an empty line.
    console_->Input().editBuffer.text = qzSharedString();
    EXPECT_FALSE(g_Engine.IsConsoleOpen());
    Press(kConsoleKey);
    ASSERT_TRUE(g_Engine.IsConsoleOpen());
    Type("CONSOLETESTCMD hi");
    EXPECT_EQ(InputText(), u"CONSOLETESTCMD hi");
    // Return queues the line, adds it to the history and clears the input.
    Press(kReturn);
    EXPECT_EQ(InputText(), u"");
    EXPECT_TRUE(command_.runs.empty());  // at the end of the frame
    g_Engine.ExecutePendingCommands();
    EXPECT_EQ(command_.runs, std::vector<std::u16string>{u"hi"});
    // The history now holds the command and the empty last entry. Up moves from the empty entry to
    // the command, Down moves back.
    Press(kUp);
    EXPECT_EQ(InputText(), u"CONSOLETESTCMD hi");
    Press(kDown);  // back to the empty entry that ends the history
    EXPECT_EQ(InputText(), u"");
    Press(kUp);
    // Escape closes the console and leaves the line as it is.
    Press(kEscape);
    EXPECT_FALSE(g_Engine.IsConsoleOpen());
    EXPECT_EQ(InputText(), u"CONSOLETESTCMD hi");
    // While the key is disabled the closed console stays closed; ACTIVATECONSOLE opens it.
    g_Engine.Init(0);  // the engine's own commands
    g_ConsoleKeyEnabled = 0;
    Press(kConsoleKey);
    EXPECT_FALSE(g_Engine.IsConsoleOpen());
    EXPECT_TRUE(RunCommand(&g_Engine, u"ACTIVATECONSOLE", u""));
    EXPECT_TRUE(g_Engine.IsConsoleOpen());
    // The flag is global; later tests open the console with the key and need it on.
    g_ConsoleKeyEnabled = 1;
}

TEST_F(GUIConsoleTest, KeysPressedWhileTheConsoleIsOpenDoNotClickTheMainMenusShortcuts) {
    constexpr int32_t kR = 19;
    RegisterMenus(g_Engine);
    // Must be done before the menu is created, because its "Clicked" names qzRunCommandFunc.
    RegisterEngineMenuFunctions();
    WriteMenu("Main.qzMenu",
              "<qzDialog><Size x=\"100\" y=\"100\"/><qzPanel><Size x=\"50\" y=\"20\"/>"
              "<Clicked Command=\"CONSOLETESTCMD\" Args=\"r\" Func=\"qzRunCommandFunc\"/>"
              "<Shortcut Key=\"QZK_R\"/></qzPanel></qzDialog>");
    RunCommand(&g_Engine, u"CREATEMENU", u"Main");
    ASSERT_NE(g_RootMenu, nullptr);
    // One key press with the frame's main menu step, as the engine's tick runs it.
    auto pressWithMenu = [&](int32_t code) {
        for (bool down : {true, false}) {
            ASSERT_TRUE(qz::platform::PostKey(code, down));
            Frame();
            for (qzFrameListener* listener : g_Engine.tickListeners) {
                listener->OnFrame(kFrameTime);
            }
            g_Engine.ExecutePendingCommands();
        }
    };
    Press(kConsoleKey);
    ASSERT_TRUE(g_Engine.IsConsoleOpen());
    // The same key is pressed with the console open and again with it closed, so the console's
    // state is the one difference between the two results.
    pressWithMenu(kR);
    EXPECT_TRUE(command_.runs.empty());
    Press(kEscape);
    ASSERT_FALSE(g_Engine.IsConsoleOpen());
    pressWithMenu(kR);
    EXPECT_EQ(command_.runs, std::vector<std::u16string>{u"r"});
    // The menu holds bindings to the menu functions, so it is released before they are
    // unregistered.
    ReleaseMenus();
    UnregisterEngineMenuFunctions();
}

TEST_F(GUIConsoleTest, TheDialogUnderTheInputLineStillTakesThePointerWhileTyping) {
    // Replaces the file from SetUp. This works because the console reads its menu when it is
    // opened, which happens with the key press below.
    WriteMenu("Console.qzMenu", R"(<qzDialog><Pos x="0" y="0"/><Size x="800" y="300"/>
        <Activate Func="qzConsoleInput"/>
        <qzPanel><Pos x="100" y="100"/><Size x="50" y="20"/><Clicked Func="Record"/></qzPanel>
        <qzTextButton><Pos x="8" y="276"/><Size x="784" y="20"/><Text Func="qzConsoleInput"/>
        </qzTextButton></qzDialog>)");
    Press(kConsoleKey);
    ASSERT_FALSE(console_->Menu()->dialogStack.empty());
    // The input line sits on top of the stack, above the dialog whose panel still has to react to
    // the pointer.
    ASSERT_EQ(console_->Menu()->dialogStack.back(), &console_->Input());
    Click(120, 110);  // on the panel
    EXPECT_EQ(recorder_.clicks, 1);
    Type("abc");  // the keys still reach the line
    EXPECT_EQ(InputText(), u"abc");
    // Inside the 800 x 300 dialog, but right of the panel, which ends at x 150, and above the text
    // button, which starts at y 276.
    Click(400, 200);  // beside the button
    EXPECT_EQ(recorder_.clicks, 1);
}

TEST_F(GUIConsoleTest, TheConsoleSlidesInAndOutInASecond) {
    g_Engine.OpenConsole();
    // 30 steps of 1/60 second make half a second, so the console is half way in. 40 more would go
    // past the end and show that the value stops at exactly 1.
    for (int i = 0; i < 30; ++i) {
        Frame();
    }
    EXPECT_NEAR(console_->Slide(), 0.5f, 0.01f);
    for (int i = 0; i < 40; ++i) {
        Frame();
    }
    EXPECT_EQ(console_->Slide(), 1.0f);
    g_Engine.CloseConsole();
    for (int i = 0; i < 70; ++i) {
        Frame();
    }
    EXPECT_EQ(console_->Slide(), 0.0f);
}

TEST_F(GUIConsoleTest, TheListShowsTheLatestLinesNewestAtTheBottom) {
    g_Engine.OpenConsole();
    for (int i = 0; i < 5; ++i) {
        console_->Lines().Write(FormatString(u"line %d", i));
    }
    Frame();
    ASSERT_NE(console_->Menu()->root, nullptr);
    auto* dialog = static_cast<qzPanel*>(console_->Menu()->root);
    ASSERT_FALSE(dialog->children.empty());
    // The cast below does not check the type, so the test does it first.
    ASSERT_TRUE(dialog->children[0]->IsKindOf(qzMultiList::kTypeId));
    auto* list = static_cast<qzMultiList*>(dialog->children[0]);
    ASSERT_EQ(list->Rows().size(), 19u);
    const auto text = [&](size_t row) {
        return std::u16string(static_cast<qzTextButton*>(list->Rows()[row])->request.text.View());
    };
    // Row 18 is the bottom one of 19. Five lines fill rows 14 to 18 and leave the rows above
    // empty.
    EXPECT_EQ(text(18), u"line 4");
    EXPECT_EQ(text(14), u"line 0");
    EXPECT_EQ(text(13), u"");
    // Rows stand one below the other.
    EXPECT_FLOAT_EQ(
        static_cast<qzButton*>(list->Rows()[2])->y - static_cast<qzButton*>(list->Rows()[1])->y,
        14.0f);
}

TEST(GUIConsoleLines, TheRingKeepsTheLatestThreeHundredLines) {
    qzConsoleLines lines;
    for (int i = 0; i < 5; ++i) {
        lines.Write(FormatString(u"%d", i));
    }
    // Asking for more lines than were written fills up with empty ones at the front: 15 empty
    // lines, then the five at 15 to 19.
    std::vector<qzSharedString> latest = lines.Latest(20);
    ASSERT_EQ(latest.size(), 20u);
    EXPECT_EQ(latest[15].View(), u"0");
    EXPECT_EQ(latest[19].View(), u"4");
    EXPECT_TRUE(latest[14].IsEmpty());
    // Brings the total to 301 lines, one more than the ring holds, so exactly the oldest is
    // overwritten.
    for (int i = 5; i < 301; ++i) {
        lines.Write(FormatString(u"%d", i));
    }
    latest = lines.Latest(1000);  // no more than the ring holds
    ASSERT_EQ(latest.size(), 300u);
    EXPECT_EQ(latest.front().View(), u"1");  // line 0 is gone
    EXPECT_EQ(latest.back().View(), u"300");
}

TEST(GUIConsoleInputLine, RepeatedLinesKeepOneHistoryEntryAndEmptyLinesAreIgnored) {
    qzConsoleInput input;
    const auto submit = [&](const char16_t* text) {
        qzTextChangedMsg changed;
        changed.text = text;
        SendMessageTo(&input, qzMessages::qzTextChanged, &changed);
    };
    // Surrounding spaces are cut off, so this and the later "VER" are the same line. The repeat
    // removes the older entry and goes to the end, giving "FPS 1", "VER" and the empty entry, with
    // the index on the empty one.
    submit(u"  VER  ");
    submit(u"FPS 1");
    submit(u"VER");
    submit(u"   ");
    ASSERT_EQ(input.history.size(), 3u);
    EXPECT_EQ(input.history[0].View(), u"FPS 1");
    EXPECT_EQ(input.history[1].View(), u"VER");
    EXPECT_TRUE(input.history[2].IsEmpty());
    EXPECT_EQ(input.historyIndex, 2);
    // The submitted lines went into the global engine's queue; running them here keeps them out of
    // later tests.
    while (g_Engine.HasPendingCommandLines()) {
        g_Engine.ExecutePendingCommands();
    }
}

}  // namespace
