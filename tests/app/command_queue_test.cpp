/*
 * Runs console commands through the global command queue and checks which ones ran, in what order
 * and with which arguments. Most tests queue commands or write a command file, call Run or Tick,
 * and compare the list that two recording commands fill from inside Execute. The queue, the engine
 * and the variables are globals that outlive a test, so the fixture clears the queue and adds and
 * removes its commands around each one. The later tests do without the fixture: they call the core
 * commands through RunCommand and read the outcome from globals, the log or the exit code of a
 * child process.
 */
#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::pair<std::u16string, std::u16string>>;

// Appends one (name, arguments) pair for each Execute. Two instances write to the same list, so
// the order between different commands can be checked as well as the order within one.
class RecordingCommand : public qzConsoleCommand {
public:
    RecordingCommand(const char16_t* name, Calls* calls) : qzConsoleCommand(name), calls_(calls) {}
    // The pair holds strings built from the two views, so a record stays valid after the caller's
    // argument string is gone.
    void Execute(const qzSharedString& arguments) override {
        calls_->emplace_back(Name().View(), arguments.View());
    }

private:
    // Not owned. The list has to outlive the command.
    Calls* calls_;
};

class CommandQueueTest : public ::testing::Test {
protected:
    // The queue is emptied before the recording commands are added, so a command left over from an
    // earlier test cannot end up in this test's list. The log capture starts after the
    // registrations.
    void SetUp() override {
        RegisterCoreCommands();
        g_CommandQueue.Clear();
        g_Engine.AddCommand(&rec_);
        g_Engine.AddCommand(&rec2_);
        log_ = std::make_unique<LogCapture>();
        // The process id and the test name are both in the folder name, so test processes running
        // side by side do not write over each other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_queue_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    // The engine is given the addresses of rec_ and rec2_, which are members of the fixture. They
    // have to be taken out here, before the fixture is destroyed.
    void TearDown() override {
        log_.reset();
        g_Engine.RemoveCommand(&rec_);
        g_Engine.RemoveCommand(&rec2_);
        g_CommandQueue.Clear();
        std::filesystem::remove_all(folder_);
    }

    // Writes the bytes to a file and gives its engine path.
    qzSharedString WriteFile(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = folder_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once. Binary mode keeps the line ends exactly as given. An
        // existing file is replaced, which the tests with several cases or a file naming itself
        // rely on.
        std::ofstream(path, std::ios::binary) << bytes;
        return qzSharedString::FromNarrow(path.string().c_str());
    }

    // Only puts the command in the queue. It runs in a later Run or Tick, so a test can line up
    // several commands first.
    void Queue(const char16_t* command, const char16_t* arguments = u"") {
        g_CommandQueue.Enqueue(command, arguments);
    }

    // Declared before the two commands because their initialisers take its address, and so also
    // destroyed after them.
    Calls calls;
    RecordingCommand rec_{u"REC", &calls};
    RecordingCommand rec2_{u"REC2", &calls};
    // A pointer, so that the capture can begin late in SetUp and end first in TearDown.
    std::unique_ptr<LogCapture> log_;
    std::filesystem::path folder_;
};

// Each case is written to a file, loaded with false so that its lines are queued, and then run.
// The recorded calls show how the reader split the bytes into lines, and each line into a name and
// arguments.
TEST_F(CommandQueueTest, CommandFileReadingRules) {
    struct Case {
        const char* what;
        std::string bytes;
        Calls expected;
        // Endings of log lines that must appear. An empty list asks for nothing; it does not
        // require a silent log.
        std::vector<std::u16string> failures;
    };
    const std::string longArgument(1020, 'x');  // "REC " + 1020 bytes: 1,024 in all
    // The two long cases lie on either side of the limit. "REC " is 4 bytes, so 4 + 1,020 = 1,024
    // still runs, although \r\n follows: the line end is not counted. One more x makes 1,025 and
    // the whole line is dropped, with the next line unaffected. That case has to stay last,
    // because the check after the loop reads the last log line.
    const std::vector<Case> cases = {
        {"line feeds alone end lines, as a file written on Linux has them",
         "REC a\nREC2 b c\n\nREC",
         {{u"REC", u"a"}, {u"REC2", u"b c"}, {u"REC", u""}},
         {}},
        {"line ends of both kinds in one file",
         "REC a\r\nREC b\nREC c\r\n",
         {{u"REC", u"a"}, {u"REC", u"b"}, {u"REC", u"c"}},
         {}},
        {"carriage returns end lines, the last needs none",
         "REC a\r\nREC2 b c\r\nREC",
         {{u"REC", u"a"}, {u"REC2", u"b c"}, {u"REC", u""}},
         {}},
        {"the byte after a carriage return is dropped",
         "REC a\rXREC b",
         {{u"REC", u"a"}, {u"REC", u"b"}},
         {}},
        {"comments and empty lines are skipped",
         ";REC x\r\n\r\n\r\nREC y\r\n",
         {{u"REC", u"y"}},
         {}},
        {"a leading blank gives an empty command",
         " REC z\r\nREC w",
         {{u"REC", u"w"}},
         {u"Command ^1(REC z)^7 failed executing"}},
        {"a line of 1,024 bytes runs",
         "REC " + longArgument + "\r\n",
         {{u"REC", std::u16string(longArgument.begin(), longArgument.end())}},
         {}},
        {"a longer line is skipped whole",
         "REC x" + longArgument + "\r\nREC after",
         {{u"REC", u"after"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the calls and log lines of the previous case have to go
        // first.
        calls.clear();
        log_->Clear();
        g_CommandQueue.LoadFile(WriteFile("case.cfg", c.bytes), false);
        g_CommandQueue.Run();
        EXPECT_EQ(calls, c.expected);
        for (const std::u16string& failure : c.failures) {
            // Lines about the file start with its full path.
            EXPECT_TRUE(
                std::any_of(log_->Lines().begin(), log_->Lines().end(),
                            [&](const std::u16string& line) { return line.ends_with(failure); }))
                << "missing: " << std::string(failure.begin(), failure.end());
        }
    }
    // The log is cleared only at the start of a case, so it still holds what the last case, the
    // overlong line, reported.
    EXPECT_NE(log_->Lines().back().find(u"was skipped"), std::u16string::npos);
}

TEST_F(CommandQueueTest, AMissingFileIsEmpty) {
    g_CommandQueue.LoadFile(u"no such file.cfg", false);
    EXPECT_EQ(g_CommandQueue.Count(), 0u);
}

// The hold count goes down by one for a BLOCK and up by one for a Resume. The first BLOCK holds
// back the second, which runs only after the first Resume and then holds REC in turn. REC
// therefore needs two Resumes.
TEST_F(CommandQueueTest, EachBlockNeedsAResumeAndUnblockReleasesAtOnce) {
    Queue(u"BLOCK");
    Queue(u"BLOCK");
    Queue(u"REC", u"1");
    g_CommandQueue.Run();
    g_CommandQueue.Resume();
    g_CommandQueue.Run();
    EXPECT_TRUE(calls.empty());
    g_CommandQueue.Resume();
    g_CommandQueue.Run();
    EXPECT_EQ(calls, (Calls{{u"REC", u"1"}}));

    // Blocks run back to back (from a file run at once) stack up; one UNBLOCK clears them all.
    for (int i = 0; i < 3; ++i) {
        // RunCommand goes past the queue, so the second and third BLOCK run although the first
        // already holds it: the count goes 0, -1, -2, -3.
        RunCommand(&g_Engine, u"BLOCK", u"");
    }
    Queue(u"REC", u"2");
    g_CommandQueue.Run();
    EXPECT_EQ(g_CommandQueue.HoldCount(), -3);
    EXPECT_EQ(calls.size(), 1u);
    // Three Resumes would be needed to get from -3 back to 0; a single UNBLOCK, here in lower
    // case, does it in one step.
    RunCommand(&g_Engine, u"unblock", u"");
    g_CommandQueue.Run();
    EXPECT_EQ(calls.back(), (std::pair<std::u16string, std::u16string>{u"REC", u"2"}));
}

TEST_F(CommandQueueTest, WaitHoldsUntilTheTimerRunsOut) {
    // Zero and negative times are raised to 0.001 s, so even WAIT 0 holds what follows until a
    // later Tick.
    for (const char16_t* seconds : {u"0", u"-5"}) {
        calls.clear();
        Queue(u"WAIT", seconds);
        Queue(u"REC");
        g_CommandQueue.Run();
        EXPECT_FLOAT_EQ(g_CommandQueue.WaitTime(), 0.001f);
        EXPECT_TRUE(calls.empty());
        // Tick takes the time off the wait and then runs the queue itself, so no Run is needed
        // here.
        g_CommandQueue.Tick(0.001f);  // the next frame
        EXPECT_EQ(calls.size(), 1u);
    }
    // Half a second less two quarters is exactly zero in binary floating point, so REC runs on the
    // second Tick and not one later. The count of 1 before it is the REC from the loop's last
    // pass.
    Queue(u"WAIT", u"0.5");
    Queue(u"REC");
    g_CommandQueue.Run();
    g_CommandQueue.Tick(0.25f);
    EXPECT_EQ(calls.size(), 1u);
    g_CommandQueue.Tick(0.25f);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(CommandQueueTest, ASlowCommandDefersTheRestOfATickUnlessItHasNoSlice) {
    // A command slower than the slice: the WAIT behind it starts a frame later, so its end
    // moves with the machine's speed, except in a tick without a slice (a fixed frame clock).
    struct Slow : qzConsoleCommand {
        Slow() : qzConsoleCommand(u"SLOW") {}
        void Execute(const qzSharedString&) override {
            // 30 ms is well over the 10 ms slice used below, so the slice is spent by the time
            // SLOW returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    } slow;
    g_Engine.AddCommand(&slow);
    // With a slice, frame 1 runs SLOW, frame 2 starts the WAIT, frames 3 and 4 take off 0.25 each
    // and REC runs in frame 4. With slice 0 there is no limit: SLOW and WAIT both run in frame 1,
    // and REC in frame 3.
    for (const float slice : {0.01f, 0.0f}) {
        calls.clear();
        Queue(u"SLOW");
        Queue(u"WAIT", u"0.5");
        Queue(u"REC");
        int frames = 0;
        // The limit of 10 frames ends the loop with a failed check, not a hang, if REC never runs.
        while (calls.empty() && frames < 10) {
            g_CommandQueue.Tick(0.25f, slice);
            ++frames;
        }
        EXPECT_EQ(frames, slice > 0.0f ? 4 : 3) << slice;
    }
    // The command is a local object, so it must leave the engine before the test returns.
    g_Engine.RemoveCommand(&slow);
}

TEST_F(CommandQueueTest, WaitCountsGameTimeThatTheTimeScalarScales) {
    // The main loop's two steps with fixed quarter-second frames: a one-second wait lasts four
    // frames at normal speed, two at double speed and eight at half speed.
    g_Engine.Init(0);
    g_Engine.SetFrameTimeSource([] { return 0.25f; });
    // The wait of 1 s is divided by the scaled frame: 1 / 0.25 = 4 frames, 1 / 0.5 = 2 and 1 /
    // 0.125 = 8. These times are exact in binary, so the frame counts can be compared exactly.
    for (auto [scalar, frames] : {std::pair{u"1", 4}, {u"2", 2}, {u"0.5", 8}}) {
        calls.clear();
        RunCommand(&g_Engine, u"TIMESCALAR", scalar);
        Queue(u"WAIT", u"1");
        Queue(u"REC");
        // Starts the WAIT before the first frame, so that every frame of the loop counts towards
        // it.
        g_CommandQueue.Run();
        int ran = 0;
        for (int frame = 1; frame <= 10 && ran == 0; ++frame) {
            g_Engine.Frame();
            // The queue knows nothing of the scalar. It is given the engine's frame time, which is
            // already scaled.
            g_CommandQueue.Tick(g_Engine.FrameTime());
            ran = calls.empty() ? 0 : frame;
        }
        EXPECT_EQ(ran, frames) << "time scalar " << static_cast<char>(scalar[0]);
    }
    // g_Engine is shared by the tests of this process, so the scale and the fixed frame time must
    // not stay behind.
    g_Engine.timeScalar = 1.0f;
    g_Engine.SetFrameTimeSource(nullptr);
}

TEST_F(CommandQueueTest, WaitAddsUpFramesFarShorterThanAFloatStep) {
    // 25 ns is below half the float spacing at 1 s: a float countdown would never move.
    Queue(u"WAIT", u"1");
    Queue(u"REC");
    g_CommandQueue.Run();
    const float frame = 25e-9f;
    // About 40 million ticks. It is worked out from the float value of the frame, so the rounding
    // of 25e-9 is in both sides of the comparison.
    const int64_t expected = static_cast<int64_t>(1.0 / frame);
    int64_t ticks = 0;
    // Twice the expected count is the limit, so a countdown that stands still fails the check and
    // does not loop for ever.
    while (calls.empty() && ticks < 2 * expected) {
        g_CommandQueue.Tick(frame);
        ++ticks;
    }
    EXPECT_NEAR(static_cast<double>(ticks), static_cast<double>(expected), 2.0);
}

// When Run starts, LOAD puts the three lines of the file behind "last", "queued" is recorded, and
// FILE runs the same three lines on the spot. The BLOCK among them does not stop the file itself,
// but it stops the queue before "last".
TEST_F(CommandQueueTest, LoadQueuesBehindTheRestWhileFileRunsAtOnce) {
    qzSharedString inner = WriteFile("inner.cfg", "REC inner\r\nBLOCK\r\nREC inner-after-block");
    Queue(u"LOAD", inner.CStr());
    Queue(u"REC", u"queued");
    Queue(u"FILE", inner.CStr());
    Queue(u"REC", u"last");
    g_CommandQueue.Run();
    // FILE ran every line at once, its BLOCK too, which holds the rest of the queue.
    EXPECT_EQ(calls,
              (Calls{{u"REC", u"queued"}, {u"REC", u"inner"}, {u"REC", u"inner-after-block"}}));
    // Lifts the BLOCK that FILE ran. The next Run gets through "last" and the first LOADed line,
    // then meets the LOADed BLOCK, which needs a Resume of its own.
    g_CommandQueue.Resume();
    g_CommandQueue.Run();
    // The LOADed lines come behind "last".
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3].second, u"last");
    EXPECT_EQ(calls[4].second, u"inner");
    g_CommandQueue.Resume();
    g_CommandQueue.Run();
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back().second, u"inner-after-block");
}

TEST_F(CommandQueueTest, AFileThatRunsItselfStops) {
    // The file has to contain its own path, so it is written empty to get the path and then
    // written again with its real content.
    qzSharedString self = WriteFile("self.cfg", "");
    WriteFile("self.cfg", "REC\r\nFILE " + std::string(self.NewNarrow().get()));
    g_CommandQueue.LoadFile(self, true);
    // Each level records one REC before it runs the file again, so the number of calls is the
    // depth reached: 32, then the next level is refused. No Run is needed, because true runs the
    // lines inside LoadFile.
    EXPECT_EQ(calls.size(), 32u);
}

// Here the file is not nested inside itself: each LOAD only queues lines that run later. The depth
// must therefore carry over from a queued line to the file it loads, or the queue would fill
// itself for ever.
TEST_F(CommandQueueTest, AFileThatLoadsItselfStops) {
    qzSharedString self = WriteFile("self.cfg", "");
    WriteFile("self.cfg", "REC\r\nLOAD " + std::string(self.NewNarrow().get()));
    g_CommandQueue.LoadFile(self, false);
    g_CommandQueue.Run();
    EXPECT_EQ(calls.size(), 32u);
    // Nothing of the refused file was queued.
    EXPECT_EQ(g_CommandQueue.Count(), 0u);
    EXPECT_NE(log_->Lines().back().find(u"loaded more than 32 deep, not loaded"),
              std::u16string::npos);
}

// Run looks at the engine's running flag between commands. REC "after" is not executed and stays
// in the queue, which is why the count is 1 and not 0.
TEST_F(CommandQueueTest, AStopEndsTheRunBetweenQueuedCommands) {
    struct StopCommand : qzConsoleCommand {
        StopCommand() : qzConsoleCommand(u"STOPNOW") {}
        void Execute(const qzSharedString&) override { g_Engine.Stop(); }
    } stop;
    g_Engine.AddCommand(&stop);
    Queue(u"REC", u"before");
    Queue(u"STOPNOW");
    Queue(u"REC", u"after");
    g_CommandQueue.Run();
    g_Engine.RemoveCommand(&stop);
    // The flag is read first and set again before the checks, so that later tests find the shared
    // engine running.
    const bool stopped = !g_Engine.IsRunning();
    g_Engine.SetFlagBits(qzEngine::kRunning, true);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(calls, (Calls{{u"REC", u"before"}}));
    EXPECT_EQ(g_CommandQueue.Count(), 1u);
}

TEST_F(CommandQueueTest, FileOfAPipeDoesNotWaitForAWriter) {
    const std::filesystem::path pipe = folder_ / "pipe.cfg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until something opens it for writing. The load
    // runs on its own thread, so a blocked open shows up as a timeout here and does not hang the
    // test.
    auto run = std::async(std::launch::async, [&] {
        g_CommandQueue.LoadFile(qzSharedString::FromNarrow(pipe.c_str()), true);
    });
    const bool returned = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        // Lets the blocked open go on, so that the test ends.
        ::close(::open(pipe.c_str(), O_WRONLY));
    }
    EXPECT_TRUE(returned);
    run.wait();
    EXPECT_TRUE(calls.empty());
}

TEST_F(CommandQueueTest, AFailedCommandIsReportedUnderItsWholeName) {
    // The length of 10 is given because a plain C string would end at the zero byte. The name is
    // everything up to the blank, zero byte included, so it does not match REC. The report shows
    // the two unprintable bytes as \x00 and \x1B.
    g_CommandQueue.LoadFile(WriteFile("nul.cfg", std::string("REC\0X a\x1b\r\n", 10)), false);
    g_CommandQueue.Run();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log_->Lines().back(), u"Command ^1REC\\x00X(a\\x1B)^7 failed executing");
}

// The first word after MAP is the new command, and the others are commands it runs in order, each
// with the arguments given to the new one. BOTH "x y" thus runs REC "x y" and then REC2 "x y".
TEST_F(CommandQueueTest, MapRunsItsWordsAndUnmapMatchesAnyCase) {
    RunCommand(&g_Engine, u"MAP", u"both REC REC2");
    RunCommand(&g_Engine, u"MAP", u"Quiet");
    RunCommand(&g_Engine, u"MAP", u"other REC");
    EXPECT_TRUE(RunCommand(&g_Engine, u"BOTH", u"x y"));
    EXPECT_EQ(calls, (Calls{{u"REC", u"x y"}, {u"REC2", u"x y"}}));
    log_->Clear();
    EXPECT_TRUE(RunCommand(&g_Engine, u"quiet", u"a"));  // one empty word: nothing to report
    EXPECT_TRUE(log_->Lines().empty());

    RunCommand(&g_Engine, u"UNMAP", u"BOTH");
    EXPECT_FALSE(RunCommand(&g_Engine, u"both", u""));
    EXPECT_TRUE(RunCommand(&g_Engine, u"other", u""));
    // ALL, in any letter case, is not a name here but removes the mappings that are left, "other"
    // and "quiet".
    RunCommand(&g_Engine, u"UNMAP", u"aLl");
    EXPECT_FALSE(RunCommand(&g_Engine, u"other", u""));
    EXPECT_FALSE(RunCommand(&g_Engine, u"quiet", u""));
}

// MAP leaves REC alone, as the name is taken whatever its letter case, or the call would have been
// recorded as REC2. UNMAP takes away mappings only, so REC still runs afterwards.
TEST_F(CommandQueueTest, MapRefusesTheNameOfAnExistingCommand) {
    RunCommand(&g_Engine, u"MAP", u"rec REC2");
    RunCommand(&g_Engine, u"UNMAP", u"REC");
    EXPECT_TRUE(RunCommand(&g_Engine, u"REC", u"still"));
    EXPECT_EQ(calls, (Calls{{u"REC", u"still"}}));
}

TEST_F(CommandQueueTest, VarAndGetVar) {
    // The first word is the name and the rest of the line is the value, blanks included. Names are
    // found in any letter case.
    RunCommand(&g_Engine, u"VAR", u"QueueTestName two words");
    EXPECT_EQ(g_Variables.Get(u"queuetestname").Text().View(), u"two words");
    log_->Clear();
    RunCommand(&g_Engine, u"GETVAR", u"QueueTestName");
    RunCommand(&g_Engine, u"GETVAR", u"QueueTestUndefined");
    // An undefined variable logs an empty line, so each GETVAR gives one line.
    EXPECT_EQ(log_->Lines(), (std::vector<std::u16string>{u"two words", u""}));
}

TEST(CoreCommands, StartUpValues) {
    RegisterCoreCommands();
    RunCommand(&g_Engine, u"APPNAME", u"Demo Game");
    RunCommand(&g_Engine, u"initengine", u"0");
    // The argument is not a plain 1, yet the setting becomes 1.
    RunCommand(&g_Engine, u"WINDOWED", u"800x600");
    RunCommand(&g_Engine, u"DEBUG", u"7");
    EXPECT_EQ(g_ApplicationName.View(), u"Demo Game");
    EXPECT_EQ(g_InitEngine, 0);
    EXPECT_EQ(g_Windowed, 1);
    EXPECT_TRUE(g_Debug);
    // 9 is above the highest level and becomes 3, an empty argument gives 3 too, and "0x" reads as
    // 0. The global and the console's own level have to move together.
    for (auto [argument, level] : {std::pair{u"2", 2}, {u"0x", 0}, {u"9", 3}, {u"", 3}}) {
        RunCommand(&g_Engine, u"WARNINGLEVEL", argument);
        EXPECT_EQ(g_LogLevel, level);
        EXPECT_EQ(g_Console.GetLevel(), level);
    }
    // The loop leaves the shared console at level 3; this puts it at 0 for the tests that follow.
    g_Console.SetLevel(0);
}

TEST(CoreCommands, CommandsOfSubsystemsStillToComeSayTheyAreNotAvailable) {
    RegisterCoreCommands();
    g_Engine.Init(0);
    const struct {
        const char16_t* command;
        const char16_t* arguments;
        const char16_t* line;
    } kCases[] = {
        {u"ACTIVATECONSOLE", u"",
         u"ACTIVATECONSOLE: there is no in-game console without a video device"},
        {u"PUSHMLP", u"qzservermlp",
         u"PUSHMLP qzServerMLP is not available yet: this version has no dedicated server "
         u"process"},
        // A name no factory will ever have fails with the whole argument line.
        {u"PUSHMLP", u"NoSuchProcess a b", u"PushMLP ^1NoSuchProcess a b^7 failed"},
        {u"PUSHMLP", u"", u"PushMLP ^1^7 failed"},
    };
    // RunCommand returns true even where the command reports that it failed: the result says that
    // the command was found, not that it did its work. A fresh capture for each case keeps the
    // lines apart.
    for (const auto& c : kCases) {
        LogCapture log;
        EXPECT_TRUE(RunCommand(&g_Engine, c.command, c.arguments));
        EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.line})
            << std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command));
    }
    // Accepted and silent by design.
    // Silent too: the commands that need a device, without one.
    for (const char16_t* command :
         {u"EDITOR", u"MEMDEBUG", u"SET", u"MEMREPORT", u"WIREFRAME", u"TEXDUMP"}) {
        LogCapture log;
        EXPECT_TRUE(RunCommand(&g_Engine, command, u"1"));
        EXPECT_TRUE(log.Lines().empty());
    }
}

// Counts its Resume calls, so that a test can tell whether the push also started the process.
class PushedProcess : public qzMLP {
public:
    void Resume() override { ++resumed; }
    int resumed = 0;
};

// Records the arguments of every process it makes.
class RecordingFactory : public qzMLPFactory {
public:
    RecordingFactory(const char16_t* name, bool unblock) : qzMLPFactory(name, unblock) {}
    qzMLP* Create(const qzSharedString& arguments) override {
        made.emplace_back(arguments.View());
        // The caller receives the new process. last is only a second pointer to it for the checks,
        // and the factory deletes nothing.
        last = new PushedProcess;
        return last;
    }
    std::vector<std::u16string> made;
    PushedProcess* last = nullptr;
};

// The two factory names differ only in letter case and the command uses a third spelling, so all
// three match and the order of adding decides. The arguments are what follows the first blank,
// with the double space kept.
TEST(CoreCommands, PushMLPMakesTheProcessOfTheFirstFactoryOfItsName) {
    using Factory = RecordingFactory;
    // The push leaves the engine's stack changed for good, so it runs in a child process.
    const auto push = [] {
        RegisterCoreCommands();
        g_Engine.Init(0);
        Factory first(u"Viewer", false), second(u"viewer", false);
        AddMLPFactory(&first);
        AddMLPFactory(&second);
        LogCapture log;
        RunCommand(&g_Engine, u"PUSHMLP", u"VIEWER Models\\Car.qzm  fast");
        const bool made = first.made == std::vector<std::u16string>{u"Models\\Car.qzm  fast"} &&
                          second.made.empty() && first.last && first.last->resumed == 1 &&
                          g_Engine.CurrentMLP() == first.last && log.Lines().empty();
        // A failed EXPECT in the child would not reach the parent, so the result travels as the
        // exit code. _Exit runs no destructors.
        std::_Exit(made ? 0 : 1);  // the pushed process stays, as in a real run
    };
    EXPECT_EXIT(push(), ::testing::ExitedWithCode(0), "");
}

// The queue is held at -1. Pushing from the factory made with false leaves it there, and the one
// made with true brings it to 0. Both receive an empty argument string, as the command gives a
// name alone.
TEST(CoreCommands, PushMLPWithANameAloneGivesNoArgumentsAndOnlyUnblockingFactoriesResume) {
    const auto push = [] {
        RegisterCoreCommands();
        g_Engine.Init(0);
        RecordingFactory holding(u"Movie", false), releasing(u"Server", true);
        AddMLPFactory(&holding);
        AddMLPFactory(&releasing);
        g_CommandQueue.Clear();
        g_CommandQueue.Block();  // a configuration's BLOCK after the PUSHMLP
        RunCommand(&g_Engine, u"PUSHMLP", u"Movie");
        const bool stillHeld = g_CommandQueue.HoldCount() == -1;
        RunCommand(&g_Engine, u"PUSHMLP", u"server");
        const std::vector<std::u16string> none{u""};
        const bool made = holding.made == none && releasing.made == none && stillHeld &&
                          g_CommandQueue.HoldCount() == 0;
        std::_Exit(made ? 0 : 1);
    };
    EXPECT_EXIT(push(), ::testing::ExitedWithCode(0), "");
}

// Backslash, slash and colon become underscores, so "..\..\etc/x:y" turns into the single name
// ".._.._etc_x_y". Dots are harmless inside a longer name, but ".." alone would be the parent
// folder, so it becomes "_", as does an empty name.
TEST(CoreCommands, ApplicationFolderNameStaysOneFolder) {
    EXPECT_EQ(ApplicationFolderName(u"Demo Game").View(), u"Demo Game");
    EXPECT_EQ(ApplicationFolderName(u"..\\..\\etc/x:y").View(), u".._.._etc_x_y");
    EXPECT_EQ(ApplicationFolderName(u"..").View(), u"_");
    EXPECT_EQ(ApplicationFolderName(u"").View(), u"_");
}

}  // namespace
