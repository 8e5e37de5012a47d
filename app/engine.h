// The engine object: the one main-loop process that owns the others.
//
// `g_Engine` holds the devices through the interfaces of app/engine_interfaces.h (each may be
// missing: the headless server has none), the frame timing, the stack of main-loop processes
// (see foundation/mlp.h) and the dispatch of console commands. `RunEngine` (program/run_engine.h)
// builds it up and calls `qzEngine::Frame` while bit 0 of its flags, the run bit, is set;
// clearing that bit from any thread (`StopEngine`) ends the loop after the current frame.
//
// The current process sits on top; `PushMLP` covers it with a new one (the covered ones keep
// rendering until the new one has faded in), `SetCurrentMLP` replaces it. `RunCommand` offers a
// command line to the covered processes from the bottom, then the current one, the engine and
// the console process. Other threads hand lines in with `AddPendingCommandLine`; they run at
// the end of the engine's next frame.
//
// The frame time every subsystem uses is a weighted mean of the last few raw frame times
// (newest weighted 1, then 1/2, 1/4, ...), scaled by the time scalar.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/language.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"
#include "foundation/time_scale.h"
#include "foundation/timer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class qzWindow;
class qzSpriteRenderer;

class qzEngine : public qzMLP {
public:
    enum EngineFlags : uint32_t {
        kRunning = 1u << 0,
        kStackInUse = 1u << 1,
        kOverlayFirst = 1u << 2,  // statistics overlay toggles: bits 2 to 8
        kOverlayMask = 0x7Fu << 2,
    };
    static constexpr int kFrameRing = 10;

    qzEngine();
    ~qzEngine() override;

    // Built-in commands, the console level, the process stack.
    void Init(int logLevel);
    // The engine owns the devices from here on and deletes them at shut-down.
    void Attach(qzFrameDevice* video, qzAudioDevice* audio, qzInputDevice* input);
    // The engine owns the window from here on and deletes it at shut-down.
    void AttachWindow(qzWindow* window) { window_ = window; }
    void Start();
    void Frame();
    // Deletes the devices the engine owns.
    void Shutdown();

    // The engine's input step; the current process calls it itself when it has
    // kHandlesEngineUpdate set.
    void UserInput(float frameTime) override;

    void PushMLP(qzMLP* mlp, bool resume);
    void SetCurrentMLP(qzMLP* mlp, bool resume);
    // Hands the current process to the caller (who deletes it at shut-down) and clears it.
    qzMLP* TakeCurrentMLP() { return std::exchange(current_, nullptr); }
    // Forgets a process that is being deleted: off the stack, and no longer current or previous.
    void RemoveMLP(qzMLP* mlp);
    // Takes every entry of the process out of the covered ones; nothing when it is not there.
    void RemoveStackedMLP(qzMLP* mlp);
    // Takes the top covered process off the stack and hands it back (null for a null entry or
    // an empty stack), so that it can be current again without being finished under itself.
    qzMLP* PopStackedMLP();

    // Sets the variable "Language"; the name may be a path ending in ".QZL".
    void SetLanguage(const qzSharedString& name);
    qzLanguage& Language() { return language_; }

    // Safe from any thread: the line runs at the end of the next frame.
    void AddPendingCommandLine(const qzSharedString& line);
    void ExecutePendingCommands();
    bool HasPendingCommandLines() const;

    // One frame's pieces, in the order Frame calls them.
    void UpdateFrameTime();
    void Throttle();
    // Seconds Throttle sleeps (below 0: none): SLEEPTIME, raised to 0.05 while the window of a
    // game with a video device is not in the foreground; none before its first picture.
    float ThrottleTime() const;
    // Returns whether the current process changed; `mlpCurrent` tells whether one was current.
    bool UpdateMLPs(bool& mlpCurrent);
    // The processes, then the console process and the statistics overlay.
    void RenderFrame(bool mlpCurrent);

    // Clears the run bit; safe from any thread.
    void Stop() { flags_.fetch_and(~static_cast<uint32_t>(kRunning)); }
    bool IsRunning() const { return (flags_.load() & kRunning) != 0; }
    uint32_t Flags() const { return flags_.load(); }
    void SetFlagBits(uint32_t bits, bool on);

    // Where UpdateFrameTime takes each raw frame time from; the frame timer's lap by default.
    void SetFrameTimeSource(std::function<float()> source) { frameTimeSource_ = std::move(source); }
    void RestartFrameTimer() { frameTimer_.Start(); }

    float FrameTime() const { return frameTime_; }
    float ScaledFrameTime() const { return scaledFrameTime_; }
    float Fps() const { return fps_; }
    int32_t FrameCounter() const { return frameCounter_; }
    int32_t smoothingCount = 1;  // the level process raises it to at most kFrameRing
    float sleepTime = -1.0f;     // seconds per frame; below 0 no sleep
    float timeScalar = 1.0f;

    qzMLP* CurrentMLP() const { return current_; }
    qzMLP* PreviousMLP() const { return previous_; }
    const std::vector<qzMLP*>& StackedMLPs() const { return stacked_; }
    qzMLP* ConsoleMLP() const { return consoleMLP_; }
    // The in-game console: the engine owns it from here on and deletes the one it had (null
    // takes it away). It is updated and drawn after the processes every frame; while it is
    // open it gets the input step instead of the current process.
    void AttachConsole(qzMLP* console);
    // Resume and Suspend on the console; nothing without one.
    void OpenConsole();
    void CloseConsole();
    bool IsConsoleOpen() const { return consoleOpen_; }

    qzFrameDevice* Video() const { return video_; }
    qzAudioDevice* Audio() const { return audio_; }
    qzInputDevice* Input() const { return input_; }
    qzWindow* Window() const { return window_; }

    // The one 2D renderer, made by the start-up once a video device exists (null headless);
    // deleted before the video device.
    qzSpriteRenderer* spriteRenderer = nullptr;
    // Drawn last in every frame with a video device; owned by whoever made it (the start-up).
    qzFrameOverlay* statisticsOverlay = nullptr;
    // After the current process's update, only while one is current.
    std::vector<qzFrameListener*> frameListeners;
    // At the end of every frame's update, a process current or not (animated textures).
    std::vector<qzFrameListener*> tickListeners;
    std::vector<qzInputCallback*> inputCallbacks;

    const qzSharedString& VersionText() const { return versionText_; }
    const qzSharedString& ServiceVersionText() const { return serviceVersionText_; }
    const qzSharedString& StartDirectory() const { return startDirectory_; }
    // Makes the start directory the current folder again (a file dialog may have moved it);
    // false, with a line saying so, when it is gone.
    bool RestoreCurrentDirectory();
    qzTimeScale& TimeScale() { return timeScale_; }
    // Started after shut-down when set (`StartRestartProgram`).
    qzSharedString restartProgram;
    // Starts the restart program, when one is set, as a new process that is not waited for,
    // with its own path as its only argument; no shell sees the path. A relative path is taken
    // from the start directory. False, with a line saying why, when it does not start.
    bool StartRestartProgram();

private:
    void RenderProcesses(bool mlpCurrent);
    // Drops covered processes when the current one changed; true when it did.
    bool SwitchCheck(qzMLP*& handled, bool keepFlagged);
    void FinishStacked(size_t below, bool keepFlagged);

    float ring_[kFrameRing] = {};
    int32_t ringIndex_ = 0;
    std::atomic<uint32_t> flags_{kRunning};
    double fpsAccumulator_ = 0.0;  // sums frames far shorter than a float's spacing near 1 s
    int32_t framesCounted_ = 0;
    float fps_ = 0.0f;
    std::vector<qzMLP*> stacked_;
    qzMLP* previous_ = nullptr;
    qzMLP* current_ = nullptr;
    qzFrameDevice* video_ = nullptr;
    qzInputDevice* input_ = nullptr;
    qzAudioDevice* audio_ = nullptr;
    qzWindow* window_ = nullptr;
    qzMLP* consoleMLP_ = nullptr;
    bool consoleOpen_ = false;
    float scaledFrameTime_ = 0.0f;
    float frameTime_ = 0.0f;
    int32_t frameCounter_ = 0;
    bool presented_ = false;  // a frame has reached the video device's screen
    qzTimer frameTimer_;
    std::function<float()> frameTimeSource_;
    qzTimeScale timeScale_;
    qzSharedString startDirectory_;
    std::vector<qzSharedString> pendingLines_;
    qzLanguage language_;
    int32_t build_[3] = {1, 7, 123};
    qzSharedString versionText_;
    qzSharedString serviceVersionText_;
    std::vector<std::unique_ptr<qzConsoleCommand>> builtInCommands_;
};

extern qzEngine g_Engine;

// Ends the main loop of `g_Engine` after its current frame; safe from any thread and from
// signal handling.
void StopEngine();

// Offers the command to every process in dispatch order; true when one knew the name.
bool RunCommand(qzEngine* engine, const qzSharedString& command, const qzSharedString& arguments);
