/*
 * Drives engines frame by frame and checks the order and timing of what they do to processes,
 * devices, listeners and pending commands. Many of the classes here are recorders that append a
 * word to one shared log, so comparing that log checks the order across all of them. The frame
 * times in these tests come from fixed lists and not from the clock, which makes the results
 * repeatable. Tests on the global engine put back the flags and values they change, because other
 * tests use it too.
 */
#include "app/engine.h"
#include "app/window.h"
#include "app/window_hooks.h"
#include "foundation/console.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// A process that logs what the engine does to it.
class LoggingMLP : public qzMLP {
public:
    // A fade of 1 means fully shown, so by default a process hides what lies below it. Tests pass
    // less to have it still fading in.
    LoggingMLP(const char16_t* mlpName, std::vector<std::u16string>* log, float fullFade = 1.0f)
        : log_(log) {
        name = mlpName;
        fade = fullFade;
    }
    void Update(float frameTime) override {
        log_->push_back(name.CStr() + std::u16string(u" update"));
        updateTimes.push_back(frameTime);
        if (onUpdate) {
            // The action is moved to a local first, so it stays alive while it runs, even if it
            // assigns onUpdate again.
            auto action = std::move(onUpdate);
            action();
        }
    }
    void Render() override { log_->push_back(name.CStr() + std::u16string(u" render")); }
    void Finish() override { log_->push_back(name.CStr() + std::u16string(u" finish")); }

    std::function<void()> onUpdate;
    std::vector<float> updateTimes;

private:
    std::vector<std::u16string>* log_;
};

// Raw frame times from a fixed list, the last one repeating.
std::function<float()> Laps(std::vector<float> laps) {
    // The position is shared between copies of the function, so a copy kept by the engine goes on
    // in the list and does not start over.
    auto index = std::make_shared<size_t>(0);
    // The index stops at the last entry: {0.1, 0.001} gives 0.1, 0.001, 0.001 and so on. The list
    // must not be empty.
    return [laps, index] { return laps[std::min((*index)++, laps.size() - 1)]; };
}

TEST(EngineFrameTime, WeightedMeanOfTheNewestLaps) {
    qzEngine engine;
    engine.SetFrameTimeSource(Laps({0.1f, 0.2f, 0.4f, 0.8f}));
    engine.UpdateFrameTime();
    EXPECT_FLOAT_EQ(engine.FrameTime(), 0.1f);  // smoothing count 1: the last lap
    engine.smoothingCount = 3;
    engine.UpdateFrameTime();
    engine.UpdateFrameTime();
    // 0.4 x 1 + 0.2 x 1/2 + 0.1 x 1/4, over 1.75
    EXPECT_FLOAT_EQ(engine.FrameTime(), 0.3f);
    engine.timeScalar = 2.0f;
    engine.UpdateFrameTime();
    // The newest three laps are now 0.8, 0.4 and 0.2. With weights 1, 1/2 and 1/4 they add up to
    // 1.05, which over 1.75 is 0.6, and the time scalar doubles that to 1.2.
    EXPECT_FLOAT_EQ(engine.FrameTime(), 2.0f * (0.8f + 0.2f + 0.05f) / 1.75f);
    // This one is not smoothed: the newest lap alone, 0.8, times 2.
    EXPECT_FLOAT_EQ(engine.ScaledFrameTime(), 1.6f);

    // The ring holds ten laps: an eleventh overwrites the oldest.
    engine.timeScalar = 1.0f;
    engine.smoothingCount = 10;
    // One lap of 1 s, then zeros. After ten updates the 1 is still in the ring and would lift the
    // mean above 0; the eleventh replaces it.
    engine.SetFrameTimeSource(Laps({1.0f, 0.0f}));
    for (int i = 0; i < 11; ++i) {
        engine.UpdateFrameTime();
    }
    EXPECT_FLOAT_EQ(engine.FrameTime(), 0.0f);
}

TEST(EngineFrameTime, FramesPerSecondOncePerAccumulatedSecond) {
    qzEngine engine;
    engine.SetFrameTimeSource(Laps({0.25f}));
    // Three laps make 0.75 s, short of a full second, so the rate stays at 0. The fourth completes
    // it: 4 frames in 1 s.
    for (int i = 0; i < 3; ++i) {
        engine.UpdateFrameTime();
    }
    EXPECT_EQ(engine.Fps(), 0.0f);
    engine.UpdateFrameTime();
    EXPECT_FLOAT_EQ(engine.Fps(), 4.0f);
}

class EngineStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.Init(0);
        // The first lap differs from all later ones, so a test can tell which measurement a
        // process or listener was given.
        engine.SetFrameTimeSource(Laps({0.1f, 0.001f}));
    }
    // Builds the stack [null, bottom..., ] under a current process.
    void Stack(std::initializer_list<qzMLP*> covered, qzMLP* current) {
        for (qzMLP* mlp : covered) {
            // PushMLP sets the fade of the pushed process to 0. The wanted value is saved and put
            // back, so that the stack shows the fades the test gave.
            const float fade = mlp->fade;
            engine.PushMLP(mlp, false);
            mlp->fade = fade;
        }
        const float fade = current->fade;
        engine.PushMLP(current, true);
        current->fade = fade;
        // Drops what the pushes logged, so a test sees only its own steps.
        log.clear();
    }

    // Declared before the engine and so destroyed after it: a device that the engine deletes late
    // can still write its last word here.
    std::vector<std::u16string> log;
    qzEngine engine;
};

// The first push has nothing to cover, and the engine records that as a null entry. Code that
// walks the stack must expect a null at the bottom.
TEST_F(EngineStackTest, PushingWithoutACurrentProcessStacksANull) {
    LoggingMLP a(u"A", &log);
    engine.PushMLP(&a, false);
    ASSERT_EQ(engine.StackedMLPs().size(), 1u);
    EXPECT_EQ(engine.StackedMLPs()[0], nullptr);
    EXPECT_EQ(engine.CurrentMLP(), &a);
    EXPECT_EQ(a.fade, 0.0f);
    engine.Frame();  // the null entry is skipped
    EXPECT_EQ(log, (std::vector<std::u16string>{u"A update"}));
}

// Devices that log what the engine asks of them; the engine owns them once attached.
class StubVideo : public qzFrameDevice {
public:
    explicit StubVideo(std::vector<std::u16string>* log) : log_(log) {}
    ~StubVideo() override { log_->push_back(u"video deleted"); }
    void BeginScene() override { log_->push_back(u"begin scene"); }
    // All the arguments are folded into one of two words, so the check of the order also checks
    // that the clear uses these exact values.
    void Clear(uint32_t flags, const qzColour& colour, float depth, uint32_t stencil) override {
        const bool white = colour.r == 1.0f && colour.g == 1.0f && colour.b == 1.0f &&
                           colour.a == 1.0f && depth == 1.0f && stencil == 0;
        log_->push_back(flags == 7 && white ? u"clear white" : u"clear other");
    }
    void EndScene() override { log_->push_back(u"end scene"); }
    void Present() override { log_->push_back(u"present"); }

private:
    std::vector<std::u16string>* log_;
};

class StubOverlay : public qzFrameOverlay {
public:
    explicit StubOverlay(std::vector<std::u16string>* log) : log_(log) {}
    void Render(uint32_t, float) override { log_->push_back(u"overlay"); }

private:
    std::vector<std::u16string>* log_;
};

class StubAudio : public qzAudioDevice {
public:
    explicit StubAudio(std::vector<std::u16string>* log) : log_(log) {}
    ~StubAudio() override { log_->push_back(u"audio deleted"); }
    void BeginFrame() override { log_->push_back(u"audio begin"); }
    void EndFrame() override { log_->push_back(u"audio end"); }
    void Update(float) override { log_->push_back(u"audio update"); }

private:
    std::vector<std::u16string>* log_;
};

class StubInput : public qzInputDevice {
public:
    explicit StubInput(std::vector<std::u16string>* log) : log_(log) {}
    ~StubInput() override { log_->push_back(u"input deleted"); }
    void Update(float) override { log_->push_back(u"input update"); }
    void ReceiveChar(uint32_t) override {}

private:
    std::vector<std::u16string>* log_;
};

class LoggingListener : public qzFrameListener {
public:
    LoggingListener(const char16_t* what, std::vector<std::u16string>* log)
        : what_(what), log_(log) {}
    // The word goes to the shared log for the order, and the time into the listener's own list.
    void OnFrame(float frameTime) override {
        log_->push_back(what_);
        times.push_back(frameTime);
    }
    std::vector<float> times;

private:
    const char16_t* what_;
    std::vector<std::u16string>* log_;
};

// Without a process the engine still runs a whole frame: devices, tick listeners, a white clear
// and the overlay. With one, its update and the frame listeners come in before the tick listeners,
// and its render takes the place of the clear.
TEST_F(EngineStackTest, OneFrameDrivesTheDevicesInStartUpOrder) {
    LoggingMLP a(u"A", &log);
    LoggingListener listener(u"listener", &log), tick(u"tick", &log);
    engine.frameListeners.push_back(&listener);
    engine.tickListeners.push_back(&tick);
    // Made with new because the engine deletes them, as the words logged by their destructors show
    // at Shutdown.
    engine.Attach(new StubVideo(&log), new StubAudio(&log), new StubInput(&log));
    StubOverlay overlay(&log);
    engine.statisticsOverlay = &overlay;

    // No process: the frame is cleared to white (the overlay still drawn over it), listeners
    // wait for one.
    engine.Frame();
    EXPECT_EQ(log, (std::vector<std::u16string>{
                       u"input update", u"audio update", u"tick", u"audio begin", u"begin scene",
                       u"clear white", u"overlay", u"end scene", u"present", u"audio end"}));
    engine.SetCurrentMLP(&a, false);
    log.clear();
    engine.Frame();
    EXPECT_EQ(log, (std::vector<std::u16string>{u"input update", u"audio update", u"A update",
                                                u"listener", u"tick", u"audio begin",
                                                u"begin scene", u"A render", u"overlay",
                                                u"end scene", u"present", u"audio end"}));
    // The overlay is a local object that the engine only points to, so the pointer is taken back.
    engine.statisticsOverlay = nullptr;
    log.clear();
    engine.Shutdown();
    // Audio goes first, then video, and input last.
    EXPECT_EQ(log,
              (std::vector<std::u16string>{u"audio deleted", u"video deleted", u"input deleted"}));
    EXPECT_EQ(engine.Video(), nullptr);
}

TEST_F(EngineStackTest, TickListenersHearEveryFrameAfterTheProcesses) {
    LoggingListener tick(u"tick", &log);
    engine.tickListeners.push_back(&tick);
    engine.Frame();  // no process yet
    LoggingMLP a(u"A", &log);
    engine.SetCurrentMLP(&a, false);
    engine.Frame();
    EXPECT_EQ(log, (std::vector<std::u16string>{u"tick", u"A update", u"tick"}));
    // The frame without a process used up the first lap as well, so time does not wait for a
    // process.
    EXPECT_EQ(tick.times, (std::vector<float>{0.1f, 0.001f}));
}

TEST_F(EngineStackTest, AProcessReplacingItselfIsHandledAgainInTheSameFrame) {
    LoggingMLP a(u"A", &log);
    LoggingMLP b(u"B", &log);
    engine.SetCurrentMLP(&a, false);
    // The switch happens inside the update of A. The engine notices the new current process and
    // updates it too, so the frame does not end on a process that has never been updated.
    a.onUpdate = [&] { engine.SetCurrentMLP(&b, false); };
    engine.Frame();
    EXPECT_EQ(log, (std::vector<std::u16string>{u"A update", u"B update"}));
    EXPECT_EQ(a.updateTimes, (std::vector<float>{0.1f}));
    // B gets the second lap: the frame time is measured again for the second round, and B is not
    // charged with the time of A.
    EXPECT_EQ(b.updateTimes, (std::vector<float>{0.001f}));
}

// Switches the current process from the engine's own step, once.
class SwitchingEngine : public qzEngine {
public:
    void UserInput(float) override {
        if (next) {
            // next is emptied before the switch, so a further round in the same frame does not
            // switch again.
            SetCurrentMLP(std::exchange(next, nullptr), false);
        }
    }
    qzMLP* next = nullptr;
};

// After the pushes the stack is null, Kept, Plain with Current on top. A switch from the engine's
// own step leaves only the null, while one from a process's update leaves the null and Kept. Plain
// is finished either way.
TEST_F(EngineStackTest, AnEngineSwitchDropsEveryCoveredProcessAProcessSwitchKeepsFlaggedOnes) {
    for (bool engineSwitch : {true, false}) {
        SCOPED_TRACE(engineSwitch ? "engine switch" : "process switch");
        SwitchingEngine switching;
        switching.Init(0);
        LoggingMLP kept(u"Kept", &log), plain(u"Plain", &log), current(u"Current", &log),
            next(u"Next", &log);
        kept.flags = qzMLP::kKeepWhenCovered;
        switching.PushMLP(&kept, false);
        switching.PushMLP(&plain, false);
        switching.PushMLP(&current, false);
        log.clear();
        if (engineSwitch) {
            switching.next = &next;
        } else {
            current.onUpdate = [&] { switching.SetCurrentMLP(&next, false); };
        }
        // The covered processes are dropped only under a fully shown one, so the new process must
        // not still be fading in.
        next.fade = 1.0f;
        switching.Frame();
        EXPECT_EQ(switching.CurrentMLP(), &next);
        std::vector<qzMLP*> expected = {nullptr};
        if (!engineSwitch) {
            expected.push_back(&kept);
        }
        EXPECT_EQ(switching.StackedMLPs(), expected);
        EXPECT_EQ(std::count(log.begin(), log.end(), u"Kept finish"), engineSwitch ? 1 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), u"Plain finish"), 1);
        log.clear();
    }
}

TEST_F(EngineStackTest, ASwitchToAProcessStillFadingInKeepsTheCoveredOnes) {
    // At a fade of 0.5 the new process does not yet hide what is below it, so Covered stays
    // although it has no keep flag.
    LoggingMLP covered(u"Covered", &log), current(u"Current", &log), next(u"Next", &log, 0.5f);
    engine.PushMLP(&covered, false);
    engine.PushMLP(&current, false);
    current.onUpdate = [&] { engine.SetCurrentMLP(&next, false); };
    engine.Frame();
    EXPECT_EQ(engine.StackedMLPs(), (std::vector<qzMLP*>{nullptr, &covered}));
}

// Shown is the highest process with a fade of 1, so what lies below it is finished unless flagged:
// Low goes and Flagged stays. The rest is drawn from the bottom up, so that the fading ones lie
// over it.
TEST_F(EngineStackTest, RenderingWhileFadingInDropsWhatLiesBelowAFullyShownProcess) {
    LoggingMLP low(u"Low", &log), flagged(u"Flagged", &log), shown(u"Shown", &log),
        fading(u"Fading", &log, 0.3f), current(u"Current", &log, 0.2f);
    flagged.flags = qzMLP::kKeepWhenCovered;
    Stack({&low, &flagged, &shown, &fading}, &current);
    engine.RenderFrame(true);
    EXPECT_EQ(log, (std::vector<std::u16string>{u"Low finish", u"Flagged render", u"Shown render",
                                                u"Fading render", u"Current render"}));

    // Now Current hides everything. Shown and Fading are finished, and Flagged stays on the stack
    // but is not drawn.
    current.fade = 1.0f;
    log.clear();
    engine.RenderFrame(true);
    EXPECT_EQ(log,
              (std::vector<std::u16string>{u"Shown finish", u"Fading finish", u"Current render"}));
    EXPECT_EQ(engine.StackedMLPs(), (std::vector<qzMLP*>{nullptr, &flagged}));
}

class RecordingCommand : public qzConsoleCommand {
public:
    RecordingCommand() : qzConsoleCommand(u"REC") {}
    void Execute(const qzSharedString& arguments) override {
        arguments_.emplace_back(arguments.View());
    }
    std::vector<std::u16string> arguments_;
};

TEST_F(EngineStackTest, PendingLinesFromOtherThreadsRunAtTheEndOfTheFrame) {
    RecordingCommand rec;
    engine.AddCommand(&rec);
    std::thread other([&] {
        // The first blank ends the name and is dropped, and any more belong to the arguments: "REC
        // " gives an empty string and "rec  two" gives " two".
        for (const char16_t* line : {u"REC ", u"rec  two", u"REC", u"NOSUCH x"}) {
            engine.AddPendingCommandLine(line);
        }
    });
    // Joined before the frame, so all four lines are waiting, in a known order, when it runs them.
    other.join();
    const int32_t frames = engine.FrameCounter();
    {
        LogCapture log;
        engine.Frame();
        EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Command not recognized"}));
    }
    EXPECT_EQ(rec.arguments_, (std::vector<std::u16string>{u"", u" two", u""}));
    EXPECT_EQ(engine.FrameCounter(), frames + 1);
    // The command is a local object and the engine belongs to the fixture, which lives longer.
    engine.RemoveCommand(&rec);
}

// Current has no such command, so the search goes down to Covered and finds it there. It ends at
// the first match, so the command of the same name on the engine does not run.
TEST_F(EngineStackTest, CommandsGoThroughTheStackBeforeTheEngine) {
    RecordingCommand onEngine, onCovered;
    LoggingMLP covered(u"Covered", &log), current(u"Current", &log);
    engine.AddCommand(&onEngine);
    covered.AddCommand(&onCovered);
    engine.PushMLP(&covered, false);
    engine.PushMLP(&current, false);
    EXPECT_TRUE(RunCommand(&engine, u"rec", u"x"));
    EXPECT_EQ(onCovered.arguments_.size(), 1u);
    EXPECT_TRUE(onEngine.arguments_.empty());
    EXPECT_FALSE(RunCommand(&engine, u"unknown", u""));
    engine.RemoveCommand(&onEngine);
}

TEST(EngineCommands, PrintMLPStackAndToggles) {
    g_Engine.Init(0);
    {
        LogCapture log;
        RunCommand(&g_Engine, u"PRINTMLPSTACK", u"");
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::u16string>{u"MLPStack has 1 entries", u"0. null"}));
    }

    const uint32_t fps = qzEngine::kOverlayFirst;
    struct Step {
        const char16_t* argument;
        bool on;
    };
    // Each step starts from the state the last one left. An empty argument turns the overlay on, 1
    // keeps it on, and x flips it off, since it is neither 0 nor 1.
    for (Step step : {Step{u"", true},
                      {u"1", true},
                      {u"1", true},
                      {u"x", false},
                      {u"  1", true},
                      {u"0", false}}) {
        RunCommand(&g_Engine, u"fps", step.argument);
        EXPECT_EQ((g_Engine.Flags() & fps) != 0, step.on) << std::string(
            step.argument, step.argument + std::char_traits<char16_t>::length(step.argument));
    }

    // Zero and negative scales become 0.01, so game time slows down but never stops or runs
    // backwards.
    for (auto [argument, scalar] : {std::pair{u"0", 0.01f}, {u"-3", 0.01f}, {u"0.5", 0.5f}}) {
        RunCommand(&g_Engine, u"TIMESCALAR", argument);
        EXPECT_FLOAT_EQ(g_Engine.timeScalar, scalar);
    }
    g_Engine.timeScalar = 1.0f;
}

// A window whose host reports the close button at the first look at its messages.
class ClosingWindow : public qzWindow {
public:
    ClosingWindow() : qzWindow(u"closing", {0, 0, 8, 8}, false, true) {}
    // Passes a close message straight to the window procedure, as a host would, so the test needs
    // no real window.
    void PumpMessages() override {
        qz::platform::WindowMessage close;
        close.id = qz::platform::kMessageClose;
        WindowProc(this, close);
    }
};

// The sleep is so long that Throttle can only return if something wakes it, so coming back at all
// is half of the proof.
TEST(EngineThrottle, ALongSleepEndsOnAStopATypedLineOrTheWindowsClose) {
    qzEngineWindowHooks hooks(g_Engine);
    const float saved = g_Engine.sleepTime;
    g_Engine.sleepTime = 1e9f;  // years

    std::thread stopper([] {
        // The pause gives the main thread time to enter Throttle, so that the stop reaches a sleep
        // already under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_Engine.Stop();
    });
    g_Engine.Throttle();
    stopper.join();
    EXPECT_FALSE(g_Engine.IsRunning());
    g_Engine.SetFlagBits(qzEngine::kRunning, true);

    g_Engine.AddPendingCommandLine(u"VER");
    g_Engine.Throttle();
    // Throttle returns because of the waiting line but does not run it. That is left to
    // ExecutePendingCommands.
    EXPECT_TRUE(g_Engine.HasPendingCommandLines());
    {
        LogCapture log;
        g_Engine.ExecutePendingCommands();
    }

    ClosingWindow window;
    g_Engine.AttachWindow(&window);
    g_Engine.Throttle();
    // The window is a local object, so the engine must let go of it before the test ends.
    g_Engine.AttachWindow(nullptr);
    EXPECT_FALSE(g_Engine.IsRunning());
    g_Engine.SetFlagBits(qzEngine::kRunning, true);
    g_Engine.sleepTime = saved;
}

// A window the user has put behind another one, or brought back.
class BackgroundWindow : public qzWindow {
public:
    explicit BackgroundWindow(bool foreground)
        : qzWindow(u"background", {0, 0, 8, 8}, false, true), foreground_(foreground) {}
    bool IsForeground() const override { return foreground_; }

private:
    bool foreground_;
};

// With video and a window in the background the sleep is the larger of sleepTime and 0.05: -1 and
// 0.02 become 0.05, while 0.2 stays. If any of the three conditions is missing, sleepTime is used
// as it is, and a negative value means no sleep.
TEST(EngineThrottle, ABackgroundWindowOfAGameWithVideoSleepsAtLeastATwentiethOfASecond) {
    struct Case {
        bool video;
        bool window;
        bool foreground;
        float sleepTime;
        float expected;
    } cases[] = {
        {true, true, false, -1.0f, 0.05f},  // no pacing asked: the background still slows it
        {true, true, false, 0.0f, 0.05f},   {true, true, false, 0.02f, 0.05f},
        {true, true, false, 0.2f, 0.2f},  // a longer sleep stays
        {true, true, true, -1.0f, -1.0f},   {true, true, true, 0.02f, 0.02f},
        {false, true, false, -1.0f, -1.0f},  // the headless server paces by SLEEPTIME only
        {true, false, false, 0.01f, 0.01f},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> log;
        qzEngine engine;
        engine.sleepTime = c.sleepTime;
        BackgroundWindow window(c.foreground);
        engine.Attach(c.video ? new StubVideo(&log) : nullptr, nullptr, nullptr);
        engine.AttachWindow(c.window ? &window : nullptr);
        // Nothing holds the first picture back, in the foreground or not.
        if (c.video) {
            EXPECT_LT(engine.ThrottleTime(), 0.0f) << c.window << c.foreground;
            // The limit applies only once a frame has been shown, so one is run before the second
            // look.
            engine.Frame();
        }
        EXPECT_FLOAT_EQ(engine.ThrottleTime(), c.expected)
            << c.video << c.window << c.foreground << " " << c.sleepTime;
        // Detached before the window goes out of scope. Shutdown then deletes the video stub,
        // which still writes to the log declared above.
        engine.AttachWindow(nullptr);
        engine.Shutdown();
    }
    // A window without a host (tests, benchmarks) is never behind anything.
    auto headless = qzWindow::CreateHeadless({0, 0, 8, 8}, false);
    EXPECT_TRUE(headless->IsForeground());
}

}  // namespace

namespace {

// An engine remembers the folder that is current when it is constructed, so the test moves to the
// start folder first and creates the engine after that.
TEST(EngineStartDirectory, RestoringMakesTheStartFolderCurrentOrSaysItIsGone) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path start =
        fs::temp_directory_path() / ("qz_start_dir_" + std::to_string(::getpid()));
    fs::create_directories(start / "elsewhere");
    fs::current_path(start);
    {
        qzEngine engine;
        fs::current_path(start / "elsewhere");  // as a file dialog leaves it
        EXPECT_TRUE(engine.RestoreCurrentDirectory());
        // Compares the folders themselves and not their paths, since the temporary folder may be
        // reached through a link.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), start));

        // Leaves the folder before deleting it, so the process still has a valid current folder.
        // The failed restore below must log one line and leave that folder current.
        fs::current_path(before);
        fs::remove_all(start);
        LogCapture log;
        EXPECT_FALSE(engine.RestoreCurrentDirectory());
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(fs::equivalent(fs::current_path(), before));
    }
}

}  // namespace
