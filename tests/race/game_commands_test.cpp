/*
 * Runs the game's console commands and menu functions against a temporary copy of a small data
 * folder. For the tools that build batches, Run calls the engine's own command, which fills the
 * global queue, and RunQueue then plays that queue into recording commands that note each name
 * with its arguments. Other results are read from the captured log, the global variables, the
 * mounted file systems and the queue's count. Engine, queue and variables are shared by the whole
 * process, so the fixture sets them up before each test and puts them back afterwards. The last
 * test starts the headless program instead and compares its complete output.
 */
#include "race/game_commands.h"
#include "race/session/game_entry.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/file_system.h"
#include "foundation/memory_fs.h"
#include "foundation/mlp.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "menu/hud_display.h"
#include "menu/menu_function.h"
#include "menu/menu_messages.h"
#include "scene/game_context.h"
#include "tests/app/qz_program_fixture.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::u16string>;

// Maps\ with three worlds (Town has its visibility file) and a big-endian copy, Scripts\ with
// three mission scripts and a big-endian copy, Vis.cfg with two steps, Preload.txt naming
// Textures\*.txt.
const fs::path kFixture = fs::path(QZ_TEST_DATA_DIR) / "game_commands";

// Writes a line as name, space, arguments. The space is there even without arguments, which is why
// expected lines such as "VisMerge " end in one.
class RecordingCommand : public qzConsoleCommand {
public:
    RecordingCommand(const char16_t* name, Lines* lines) : qzConsoleCommand(name), lines_(lines) {}
    void Execute(const qzSharedString& arguments) override {
        lines_->push_back(std::u16string(Name().View()) + u" " + std::u16string(arguments.View()));
    }

private:
    // Not owned: the list must outlive the command.
    Lines* lines_;
};

// Stands in, as the current process, for the commands the tools queue, so that running the
// queue shows what was queued.
class RecordingProcess : public qzMLP {
public:
    explicit RecordingProcess(Lines* lines) {
        // RunQueue can show only the commands named here; a tool that starts queueing another one
        // needs its name added.
        for (const char16_t* name : {u"LoadMap", u"VisStep", u"VisMerge", u"VisSave", u"LoadScript",
                                     u"WAIT", u"VAR", u"PRINTWIILIGHT", u"VISCAMS"}) {
            commands_.push_back(std::make_unique<RecordingCommand>(name, lines));
            // The process is given a bare pointer. Each command has its own allocation, so its
            // address holds when the vector grows.
            AddCommand(commands_.back().get());
        }
    }

private:
    std::vector<std::unique_ptr<RecordingCommand>> commands_;
};

class GameCommandsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::copy(kFixture, folder_, fs::copy_options::recursive);
        // Copied before the commands are registered, so that TearDown brings back the values from
        // before the test, including any that a command sets itself.
        savedVariables_ = g_Variables;
        RegisterGameCommands();
        // Lines left by an earlier test would otherwise turn up in this one's RunQueue.
        g_CommandQueue.Clear();
        g_Engine.SetFlagBits(qzEngine::kRunning, true);  // a test before may have ended it
        g_Engine.SetCurrentMLP(&recorder_, false);
        // Capture starts last, so the log holds what the test's commands write and nothing from
        // the registration above.
        log_ = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        // The recorder is a member of the fixture, so the engine has to let go of it before the
        // fixture is destroyed.
        g_Engine.TakeCurrentMLP();
        g_CommandQueue.Clear();
        ReleaseGameCommands();
        g_Variables = savedVariables_;
        TempFolderTest::TearDown();
    }

    // Runs the engine's own command, past the recording process.
    void Run(const char16_t* command, const char16_t* arguments = u"") {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(g_Engine.TryRunCommand(command, arguments)) << "not registered";
    }
    // Runs what the queue holds and hands back what it ran.
    Lines RunQueue() {
        g_CommandQueue.Run();
        // The exchange empties the list, so each call returns just the lines run since the one
        // before.
        return std::exchange(queued_, {});
    }
    bool Logged(const std::u16string& line) const { return log_->Count(line) != 0; }

    // Declared ahead of recorder_, whose commands hold its address: it is built first and
    // destroyed last.
    Lines queued_;
    RecordingProcess recorder_{&queued_};
    std::unique_ptr<LogCapture> log_;
    qzPropertyList savedVariables_;
};

TEST_F(GameCommandsTest, RegistrationStopsGameAndLevelTimeUnderTheRoot) {
    // A scale of zero means that time stands still: after registration neither clock runs, and the
    // root's own scale is zero too.
    for (qzTimeScale* scale : {&g_GameTimeScale, &g_LevelTimeScale}) {
        EXPECT_EQ(scale->Parent(), &g_TimeScaleRoot);
        EXPECT_EQ(scale->OwnScale(), 0.0f);
        EXPECT_EQ(scale->GetScale(), 0.0f);
    }
    EXPECT_EQ(g_TimeScaleRoot.OwnScale(), 0.0f);
    // SetUp registers the commands anew for each test in the process, so the scale must be found
    // under the root once and not once per registration.
    EXPECT_EQ(std::count(g_TimeScaleRoot.Children().begin(), g_TimeScaleRoot.Children().end(),
                         &g_GameTimeScale),
              1);
}

TEST_F(GameCommandsTest, CommandsAndFunctionsOfMissingSubsystemsSaySoAndDoNothingElse) {
    struct Case {
        const char16_t* command;
        const char16_t* line;
    };
    const Case cases[] = {
        {u"VisSave", u"VisSave: the visibility commands exist only in a level loaded with DEBUG 1"},
    };
    for (const Case& c : cases) {
        log_->Clear();
        Run(c.command, u"Town");
        // The failure message narrows the first three characters of the name, "Vis" here, so a
        // command added to the table needs at least three.
        EXPECT_EQ(log_->Lines(), Lines{c.line}) << std::string(c.command, c.command + 3);
    }
    EXPECT_EQ(g_CommandQueue.Count(), 0u);
}

// A game context whose no-pause flag the continue button reads and writes.
class PlainContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return nullptr; }
};
// The context source is a lambda without captures, so it reaches the test's context through this
// pointer. Setting it to null plays the case of no game.
PlainContext* g_plainContext = nullptr;

// Ignores menus altogether; the test looks only at the inherited menuShown flag.
class FakeHUD : public qzHUDDisplay {
public:
    int32_t AddMenu(qzMenu*) override { return 0; }
    void RemoveMenu(qzMenu*) override {}
    int32_t MenuCount() const override { return 0; }
};

TEST_F(GameCommandsTest, ContinueHidesTheRaceMenuOrSwitchesTheNoPauseFlagAndExitStopsTheLoop) {
    PlainContext context;
    FakeHUD hud;
    g_plainContext = &context;
    SetGameContextSource([]() -> qzGameContext* { return g_plainContext; });
    g_HUD = &hud;
    // Sends one click to a new qzContinueFunc binding with the given parameters. The result says
    // whether the click was taken, not what it did.
    auto click = [](std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
        qzPropertyList parameters;
        for (const auto& [name, value] : values) {
            parameters.Set(name, value);
        }
        qzMenuMessage message{};
        return SendClickToBinding(qzMenuFunctionBinding(u"qzContinueFunc", parameters), &message);
    };
    // The colour goes in with red at 0.1, so a result of 0.1 means the handler left it alone and
    // 0.5 means it was greyed. Red stands for the whole colour.
    auto enabledAndColour = [] {
        qzMenuFunctionBinding binding(u"qzContinueFunc", qzPropertyList());
        qzMenuEnabledMsg enabled;
        qzMenuColorMsg colour;
        colour.colour = {0.1f, 0.2f, 0.3f, 0.4f};
        SendToBinding(binding, qzMessages::qzMenuEnabled, &enabled);
        SendToBinding(binding, qzMessages::qzMenuColor, &colour);
        return std::make_pair(enabled.enabled, colour.colour.r);
    };

    // The flag set to 1 is the state in which the button is disabled, and menuShown at 1 lets a
    // later change to 0 be seen.
    context.noPause = 1;
    hud.menuShown = 1;
    EXPECT_EQ(enabledAndColour(), std::make_pair(uint8_t{0}, 0.5f));  // disabled, grey
    // The first parameter set wins and nothing else happens: the menu stays.
    ASSERT_TRUE(click({{u"DisableMenu", u"1"}, {u"EnableMenu", u"1"}}));
    EXPECT_EQ(context.noPause, 0);
    EXPECT_EQ(hud.menuShown, 1);
    EXPECT_EQ(enabledAndColour(), std::make_pair(uint8_t{1}, 0.1f));  // colour left as it was
    // The opposite switch: "EnableMenu" sets the flag to 1 again, which is the state the button
    // began in.
    ASSERT_TRUE(click({{u"EnableMenu", u"1"}}));
    EXPECT_EQ(context.noPause, 1);
    // "DisableMenu" 0 counts as absent: the menu goes and the race runs on.
    context.noPause = 0;
    ASSERT_TRUE(click({{u"DisableMenu", u"0"}}));
    EXPECT_EQ(hud.menuShown, 0);

    // No game: nothing to continue, and the button reads as enabled.
    g_plainContext = nullptr;
    // Both globals point at locals of this test and must be cleared before those go out of scope.
    g_HUD = nullptr;
    log_->Clear();
    ASSERT_TRUE(click({}));
    EXPECT_EQ(log_->Lines(), Lines{u"qzContinueFunc: no game to continue"});
    EXPECT_EQ(enabledAndColour().first, 1);
    SetGameContextSource(nullptr);

    qzMenuMessage message{};
    ASSERT_TRUE(
        SendClickToBinding(qzMenuFunctionBinding(u"qzExitFunc", qzPropertyList()), &message));
    EXPECT_FALSE(g_Engine.IsRunning());
    // The exit function clears the running flag, which is shared by the process, so it is set
    // again here.
    g_Engine.SetFlagBits(qzEngine::kRunning, true);
}

TEST_F(GameCommandsTest, LoadScriptTakesScriptsFromTheScriptsFolderUnlessGivenAPath) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Town", u"Scripts\\Town.qzScript"},
        {u"Town.qzScript", u"Scripts\\Town.qzScript"},
        {u"Town.QZSCRIPT", u"Scripts\\Town.QZSCRIPT"},
        {u"Night\\Town", u"Scripts\\Night\\Town.qzScript"},
        {u"Town.qzScriptWii", u"Scripts\\Town.qzScriptWii.qzScript"},
        {u"C:\\Missions\\Town.qzScript", u"C:\\Missions\\Town.qzScript"},
        {u"D:Town", u"D:Town"},
        {u"\\data\\Missions\\One.qzScript", u"\\data\\Missions\\One.qzScript"},
        {u"/data/One", u"/data/One"},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(MissionScriptPath(name).View(), std::u16string_view(path));
    }
    // Without a game, LOADSCRIPT says what makes one.
    RegisterRaceCommands(g_Engine);
    // LOADSCRIPT belongs to the race commands, which the fixture does not register, hence the
    // extra registration before this call.
    Run(u"LOADSCRIPT", u"Town");
    EXPECT_EQ(log_->Lines(),
              Lines{u"LOADSCRIPT needs a game: start one with CREATESPGAME or the front menu"});
}

TEST_F(GameCommandsTest, VisMapQueuesTheVisibilityStepsOnlyForAWorldWithoutItsFile) {
    Run(u"VISMAP", u"Town");  // Maps\Town.QZV exists
    EXPECT_EQ(RunQueue(), Lines{});

    Run(u"VISMAP", u"Harbour");
    // The queued batch is the load, one VisStep for each step in Vis.cfg, the merge, and a save to
    // the world's path with the extension QZV.
    EXPECT_EQ(RunQueue(), (Lines{u"LoadMap Harbour", u"VisStep cameras", u"VisStep sweep",
                                 u"VisMerge ", u"VisSave Maps\\Harbour.QZV"}));

    // A missing step file costs only the VisStep lines: the load, merge and save are still queued,
    // and the log names the file.
    fs::remove(folder_ / "Vis.cfg");
    Run(u"VISMAP", u"Harbour");
    EXPECT_EQ(RunQueue(), (Lines{u"LoadMap Harbour", u"VisMerge ", u"VisSave Maps\\Harbour.QZV"}));
    EXPECT_TRUE(Logged(u"VISMAP Harbour: the command file ^1Vis.cfg^7 is missing"));

    // Cleared because the warning about Vis.cfg is still in the log and the check below compares
    // the whole of it.
    log_->Clear();
    Run(u"VISMAP", u"");
    EXPECT_EQ(RunQueue(), Lines{});
    EXPECT_EQ(log_->Lines(), Lines{u"VISMAP: no world name given"});
}

TEST_F(GameCommandsTest, VisMapsSkipsBigEndianCopiesAndWorldsThatHaveTheirVisibility) {
    // Without the step file each world takes three lines, which keeps the expected list short.
    fs::remove(folder_ / "Vis.cfg");
    Run(u"VISMAPS");
    // Town is passed over because it has its QZV file. The comparison also fixes the order, Docks
    // before Harbour.
    EXPECT_EQ(RunQueue(), (Lines{u"LoadMap Docks", u"VisMerge ", u"VisSave Maps\\Docks.QZV",
                                 u"LoadMap Harbour", u"VisMerge ", u"VisSave Maps\\Harbour.QZV"}));
}

TEST_F(GameCommandsTest, ScriptBatchesLoadEveryScriptButTheBigEndianCopiesAndRunTheirStep) {
    for (const auto& [command, step] : {std::pair{u"PRINTALLWIILIGHTS", u"PRINTWIILIGHT "},
                                        std::pair{u"VISALLCAMS", u"VISCAMS "}}) {
        Run(command);
        Lines expected;
        // WiiMain is an ordinary script to these batches although its name begins with Wii;
        // GENERATEQZDS, tested next, is the one that leaves it out.
        for (const char16_t* script : {u"Alpha", u"Beta", u"WiiMain"}) {
            // Each script takes five lines. SHOWLOADING is turned off and on again around every
            // single script, not once for the batch.
            expected.insert(expected.end(),
                            {u"VAR SHOWLOADING 0", u"LoadScript " + std::u16string(script),
                             u"WAIT ", step, u"VAR SHOWLOADING 1"});
        }
        EXPECT_EQ(RunQueue(), expected);
    }
}

TEST_F(GameCommandsTest, GenerateQZDsQueuesAHundredPassesOverTheScriptsButWiiMain) {
    Run(u"GENERATEQZDS", u"2.5");
    // The command sets this variable itself, and it stays set until TearDown restores the saved
    // list.
    EXPECT_EQ(g_Variables.Get(u"ReportQZD").Text().View(), u"1");
    const Lines lines = RunQueue();
    // 100 passes over two scripts, each with a load and a wait, make 400 lines.
    ASSERT_EQ(lines.size(), 200u * 2u);  // Alpha and Beta
    const Lines pass = {u"LoadScript Alpha.qzScript", u"WAIT 2.500000", u"LoadScript Beta.qzScript",
                        u"WAIT 2.500000"};
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], pass[i % pass.size()]) << "line " << i;
    }
}

TEST_F(GameCommandsTest, ToolsQueueNothingWhenTheQueueCannotTakeAllTheirLines) {
    // The queue is filled with 100000 - 399 = 99601 lines, so a command that checked only for some
    // free space would still queue part of its batch.
    const size_t room = 399;  // one line short of GENERATEQZDS's 400
    for (size_t i = 0; i < qzCommandQueue::kMaxQueued - room; ++i) {
        g_CommandQueue.Enqueue(u"VAR", u"Filler 1");
    }
    Run(u"GENERATEQZDS", u"1");
    // An unchanged count shows that it is all or nothing: a partial batch could load scripts
    // without the waits that belong to them.
    EXPECT_EQ(g_CommandQueue.Count(), qzCommandQueue::kMaxQueued - room);
    EXPECT_TRUE(
        Logged(u"GENERATEQZDS: its 400 commands do not fit in the command queue (99601 "
               u"queued, 100000 at most); nothing queued"));
}

TEST_F(GameCommandsTest, PreloadFilesServesTheListedFilesFromMemoryUnlessQZDsAreReported) {
    struct Case {
        const char16_t* reportQZD;  // null: not set
        bool listPresent;
        bool fromMemory;
        const char16_t* logged;  // a line the command writes, or null
    };
    // "0" behaves like a variable that was never set; only "1" turns preloading off. The case
    // without the list must stay last, because the file it deletes is not put back.
    const Case cases[] = {
        {u"1", true, false, nullptr},
        {u"0", true, true, nullptr},
        {nullptr, true, true, nullptr},
        {nullptr, false, false, u"PRELOADFILES: ^1Preload.txt^7 is missing; nothing preloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reportQZD ? "REPORTQZD set" : "REPORTQZD missing");
        ReleaseGameCommands();  // what an earlier case kept goes
        RegisterGameCommands();
        g_Variables = savedVariables_;
        if (c.reportQZD) {
            g_Variables.Set(u"REPORTQZD", c.reportQZD);
        }
        // The case before left "changed on disk" in this file, so the original text is written
        // again before the command can read it.
        WriteHostFile(folder_ / "Textures" / "Sky.txt", "sky\n");
        if (!c.listPresent) {
            fs::remove(folder_ / "Preload.txt");
        }
        log_->Clear();

        Run(u"PRELOADFILES");
        // Changing the file after the preload tells the two sources apart: the old text can only
        // come from memory.
        WriteHostFile(folder_ / "Textures" / "Sky.txt", "changed on disk\n");
        std::unique_ptr<qzInputStream> in = OpenFile(u"Textures\\Sky.txt");
        std::string text(static_cast<size_t>(std::max(in->Size(), 0)), '\0');
        in->Read(text.data(), in->Size());
        EXPECT_EQ(text, c.fromMemory ? "sky\n" : "changed on disk\n");

        // The memory file system has to be the first one mounted for its copies to be found ahead
        // of the files on disk.
        auto* memory = dynamic_cast<qzMemoryFS*>(MountedFileSystems().front());
        EXPECT_EQ(memory != nullptr, c.fromMemory);
        if (memory) {
            // Road.txt matches the pattern in Preload.txt and Note.txt lies outside it, so the
            // list is followed and the folder is not taken whole.
            EXPECT_TRUE(memory->IsFile(u"Textures\\Road.txt"));
            EXPECT_FALSE(memory->IsFile(u"Other\\Note.txt"));
        }
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
    ReleaseGameCommands();
    EXPECT_EQ(dynamic_cast<qzMemoryFS*>(MountedFileSystems().front()), nullptr);
}

// The headless program registers the game commands as it attaches the engine, and the steps
// VISMAP queues reach the commands that say what this version lacks.
TEST_F(QzProgram, HeadlessStartRegistersTheGameCommands) {
    fs::create_directories(folder_ / "Maps");
    // Enough for VISMAP to find a world without a visibility file, but not a valid world: the
    // level loads empty and the program still exits with 0.
    WriteFile("Maps/Harbour.QZW", "QZ2");
    WriteFile("Vis.cfg", "VER\r\n");
    WriteFile("End.cfg", "EXIT\r\n");
    // LOAD queues EXIT behind what VISMAP queued.
    WriteFile("Autoexec.cfg",
              "INITENGINE 0\r\nSLEEPTIME 0.001\r\nBLOCK\r\nVISMAP Harbour\r\nLOAD End.cfg\r\n");
    // A full load runs the held queue before it reads the world. The VisMerge and VisSave messages
    // are therefore expected ahead of "Caching", although LoadMap was queued first.
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    // LOADMAP makes the game it loads the (broken) world in.
    EXPECT_EQ(run.output,
              "qzEngine [Build 1.7.123]\n"
              "VisMerge: the visibility commands exist only in a level loaded with DEBUG 1\n"
              "VisSave: the visibility commands exist only in a level loaded with DEBUG 1\n"
              "Caching Maps\\Harbour.QZW\n"
              "Maps\\Harbour.QZW is not a valid world\n"
              "World Maps\\Harbour.QZW could not be read: the level loads empty\n"
              "Cleaning up..\nShutting down...\n");
}

}  // namespace
