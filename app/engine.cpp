#include "app/engine.h"

#include "foundation/file_system.h"

#include "app/engine_commands.h"
#include "app/extension_library.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/property_list.h"
#include "foundation/resource_factory.h"
#include "foundation/timer.h"
#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/program_start.h"
#include "platform/text/random.h"
#include "platform/text/text.h"

#include <algorithm>
#include <utility>

namespace {

// Input key codes: the key left of 1 opens and closes the in-game console.
constexpr int32_t kConsoleKey = 41;
constexpr int32_t kEscapeKey = 1;

}  // namespace

// Built after the foundation's process-wide objects (foundation/process_globals.cpp), which
// come first of all; nothing else is registered on it before the program's start-up runs.
qzEngine g_Engine;

void StopEngine() {
    g_Engine.Stop();
}

qzEngine::qzEngine() {
    name = u"qzEngine";
    versionText_ = FormatString(u"qzEngine [Build %d.%d.%d]", build_[0], build_[1], build_[2]);
    serviceVersionText_ =
        FormatString(u"qzEngine_[Build_%d.%d.%d]", build_[0], build_[1], build_[2]);
    std::string directory = qz::platform::CurrentDirectory();
    std::u16string wide = qz::platform::FromUtf8(directory.data(), directory.size());
    startDirectory_ = qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size()));
}

// The command map goes with the engine and never looks at its commands again, so the built-in
// ones need no removal (which would compare names with a collator that may be gone at exit).
qzEngine::~qzEngine() {
    ReleaseExtension();
}

void qzEngine::SetFlagBits(uint32_t bits, bool on) {
    if (on) {
        flags_.fetch_or(bits);
    } else {
        flags_.fetch_and(~bits);
    }
}

void qzEngine::Init(int logLevel) {
    if (builtInCommands_.empty()) {
        builtInCommands_ = CreateEngineCommands();
        for (auto& command : builtInCommands_) {
            AddCommand(command.get());
        }
    }
    g_Console.SetLevel(logLevel);
    // Assigned rather than appended, so that a second Init does not search every folder twice.
    g_TextureFactory.folders = {u"Textures", u"Menu\\Images"};
    g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Legacy", u"Shaders\\Sprite",
                               u"Shaders\\Utils"};
    g_SoundFactory.folders = {u"Audio"};
    g_MeshFactory.folders = {u"Models"};
    // The sound decoders are set up by the audio subsystem once it exists.
    SetFlagBits(kStackInUse, true);
    fpsAccumulator_ = 0.0;
    framesCounted_ = 0;
    fps_ = 0.0f;
}

void qzEngine::Attach(qzFrameDevice* video, qzAudioDevice* audio, qzInputDevice* input) {
    video_ = video;
    audio_ = audio;
    input_ = input;
    presented_ = false;
    // The in-game console process needs the video device; without one there is none.
    SetFlagBits(kOverlayMask, false);
    if (g_Console.GetLevel() >= 1) {
        ConsolePrintDebug(&g_Console, "Start directory: %ls", startDirectory_.CStr());
    }
}

void qzEngine::Start() {
    frameTimer_.Start();
}

void qzEngine::Shutdown() {
    AttachConsole(nullptr);
    delete audio_;
    audio_ = nullptr;
    delete video_;
    video_ = nullptr;
    delete input_;
    input_ = nullptr;
    delete window_;
    window_ = nullptr;
}

void qzEngine::Frame() {
    bool mlpCurrent = true;
    bool changed;
    do {
        UpdateFrameTime();
        Throttle();
        changed = UpdateMLPs(mlpCurrent);
    } while (changed);
    if (audio_) {
        audio_->BeginFrame();
    }
    if (video_) {
        video_->BeginScene();
        RenderFrame(mlpCurrent);
        video_->EndScene();
        video_->Present();
        presented_ = true;
    }
    if (audio_) {
        audio_->EndFrame();
    }
    ExecutePendingCommands();
}

void qzEngine::UpdateFrameTime() {
    const float dt = frameTimeSource_ ? frameTimeSource_() : frameTimer_.Lap();
    ring_[ringIndex_] = dt;
    ringIndex_ = (ringIndex_ + 1) % kFrameRing;

    const int32_t count = std::clamp(smoothingCount, 1, kFrameRing);
    float sum = 0.0f;
    float weights = 0.0f;
    float weight = 1.0f;
    for (int32_t k = 0; k < count; ++k) {
        sum += weight * ring_[(ringIndex_ - 1 - k + 2 * kFrameRing) % kFrameRing];
        weights += weight;
        weight *= 0.5f;
    }
    frameTime_ = sum / weights * timeScalar;

    scaledFrameTime_ = dt * timeScalar;
    fpsAccumulator_ += scaledFrameTime_;
    ++framesCounted_;
    if (fpsAccumulator_ >= 1.0) {
        fps_ = static_cast<float>(framesCounted_ / fpsAccumulator_);
        fpsAccumulator_ -= 1.0;
        framesCounted_ = 0;
    }
}

float qzEngine::ThrottleTime() const {
    // A game behind other windows gives the machine back: about 20 frames a second at most.
    constexpr float kBackgroundSleep = 0.05f;
    // The first picture paces nothing, and a new window is not in the foreground yet: a sleep
    // before it would only keep the player waiting.
    if (video_ && !presented_) {
        return -1.0f;
    }
    if (video_ && window_ && !window_->IsForeground() && sleepTime < kBackgroundSleep) {
        return kBackgroundSleep;
    }
    return sleepTime;
}

void qzEngine::Throttle() {
    const float sleep = ThrottleTime();
    if (sleep < 0.0f) {
        return;
    }
    // Slept in short pieces that watch for a stop, a typed line and the window's messages (its
    // close), so that even a sleep of days ends as soon as the user asks.
    uint32_t left = SleepMillisecondsFor(sleep);
    bool first = true;
    do {
        if (!first && window_) {
            window_->PumpMessages();
        }
        first = false;
        const uint32_t piece = std::min<uint32_t>(left, 20);
        qz::platform::SleepMilliseconds(piece);
        left -= piece;
    } while (left > 0 && IsRunning() && !HasPendingCommandLines());
}

void qzEngine::FinishStacked(size_t below, bool keepFlagged) {
    size_t i = 0;
    while (i < below && i < stacked_.size()) {
        qzMLP* mlp = stacked_[i];
        if (mlp && !(keepFlagged && (mlp->flags & kKeepWhenCovered))) {
            mlp->Finish();
            stacked_.erase(stacked_.begin() + static_cast<ptrdiff_t>(i));
            --below;
        } else {
            ++i;
        }
    }
}

bool qzEngine::SwitchCheck(qzMLP*& handled, bool keepFlagged) {
    if (!(Flags() & kStackInUse) || current_ == handled) {
        return false;
    }
    // A process still fading in (or none at all) leaves the covered ones showing.
    if (current_ && current_->fade >= 1.0f) {
        FinishStacked(stacked_.size(), keepFlagged);
    }
    handled = current_;
    return true;
}

bool qzEngine::UpdateMLPs(bool& mlpCurrent) {
    mlpCurrent = true;
    bool changed = false;
    qzMLP* handled = current_;
    if (!handled) {
        UserInput(frameTime_);
        if (consoleMLP_) {
            ConsolePrintf(&g_Console, "qzEngine: No MLP loaded!");
        }
        mlpCurrent = false;
    } else {
        if (g_Console.GetLevel() > 1) {
            g_Console.Write(3, FormatString(u"qzEngine: Using %ls for %.2f seconds",
                                            handled->name.CStr(), handled->timeActive));
        }
        handled->timeActive += frameTime_;
        timeActive += frameTime_;
        if (!(handled->flags & kHandlesEngineUpdate)) {
            UserInput(frameTime_);
        }
        // Check A: the engine's own step switched; nothing covered is kept.
        changed = SwitchCheck(handled, false);
        if (Flags() & kStackInUse) {
            for (size_t i = 0; i < stacked_.size(); ++i) {
                if (stacked_[i] && (stacked_[i]->flags & kUpdateWhenCovered)) {
                    stacked_[i]->Update(frameTime_);
                }
            }
        }
        if (handled) {
            handled->Update(frameTime_);
        }
        for (qzFrameListener* listener : frameListeners) {
            listener->OnFrame(frameTime_);
        }
        // Check B: the process switched itself; flagged covered processes stay.
        changed = SwitchCheck(handled, true) || changed;
    }
    UpdateExtension(frameTime_);
    if (consoleMLP_) {
        consoleMLP_->Update(frameTime_);
    }
    for (qzFrameListener* listener : tickListeners) {
        listener->OnFrame(frameTime_);
    }
    return changed;
}

void qzEngine::RenderFrame(bool mlpCurrent) {
    RenderProcesses(mlpCurrent);
    // The console and the overlay stay visible whatever the processes did, even with none.
    if (consoleMLP_) {
        consoleMLP_->Render();
    }
    if (statisticsOverlay && video_) {
        statisticsOverlay->Render(Flags(), fps_);
    }
}

void qzEngine::RenderProcesses(bool mlpCurrent) {
    if (!mlpCurrent || !current_) {
        if (video_) {
            video_->Clear(kClearColour | kClearDepth | kClearStencil, {1.0f, 1.0f, 1.0f, 1.0f},
                          1.0f, 0);
        }
        return;
    }
    if (!(Flags() & kStackInUse)) {
        current_->Render();
        return;
    }
    if (current_->fade < 1.0f) {
        size_t position = 0;
        for (size_t i = stacked_.size(); i-- > 0;) {
            if (stacked_[i] && stacked_[i]->fade >= 1.0f) {
                position = i;
                break;
            }
        }
        FinishStacked(position, true);
        for (qzMLP* mlp : stacked_) {
            if (mlp) {
                mlp->Render();
            }
        }
    } else {
        FinishStacked(stacked_.size(), true);
    }
    current_->Render();
}

void qzEngine::UserInput(float frameTime) {
    // Input handling needs the input system; headless there is nothing to read.
    if (!input_) {
        return;
    }
    const float saved = frameTime_;
    frameTime_ = frameTime;
    input_->Update(frameTime);
    if (consoleMLP_ && consoleOpen_) {
        // An open console takes the input; the key that opened it, or Escape, closes it.
        if (g_ConsoleKeyEnabled) {
            if (input_->WasPressed(kConsoleKey) || input_->WasPressed(kEscapeKey)) {
                CloseConsole();
            } else {
                consoleMLP_->UserInput(frameTime);
            }
        }
    } else if (consoleMLP_ && g_ConsoleKeyEnabled && input_->WasPressed(kConsoleKey)) {
        OpenConsole();
    } else {
        if (current_) {
            current_->UserInput(frameTime);
        }
        for (qzInputCallback* callback : inputCallbacks) {
            callback->OnInput(frameTime);
        }
    }
    if (audio_) {
        audio_->Update(frameTime);
    }
    frameTime_ = saved;
}

void qzEngine::AttachConsole(qzMLP* console) {
    if (console == consoleMLP_) {
        return;
    }
    delete std::exchange(consoleMLP_, console);
    consoleOpen_ = false;
}

void qzEngine::OpenConsole() {
    if (consoleMLP_) {
        consoleOpen_ = true;
        consoleMLP_->Resume();
    }
}

void qzEngine::CloseConsole() {
    if (consoleMLP_) {
        consoleOpen_ = false;
        consoleMLP_->Suspend();
    }
}

void qzEngine::PushMLP(qzMLP* mlp, bool resume) {
    stacked_.push_back(current_);
    if (mlp) {
        mlp->fade = 0.0f;
    }
    SetCurrentMLP(mlp, resume);
}

void qzEngine::RemoveMLP(qzMLP* mlp) {
    if (mlp == nullptr) {
        return;
    }
    stacked_.erase(std::remove(stacked_.begin(), stacked_.end(), mlp), stacked_.end());
    if (current_ == mlp) {
        current_ = nullptr;
    }
    if (previous_ == mlp) {
        previous_ = nullptr;
    }
}

void qzEngine::SetCurrentMLP(qzMLP* mlp, bool resume) {
    previous_ = current_;
    if (previous_) {
        previous_->Suspend();
    }
    if (mlp) {
        mlp->timeActive = 0.0;
        if (resume) {
            mlp->Resume();
        }
    }
    current_ = mlp;
}

void qzEngine::RemoveStackedMLP(qzMLP* mlp) {
    stacked_.erase(std::remove(stacked_.begin(), stacked_.end(), mlp), stacked_.end());
}

qzMLP* qzEngine::PopStackedMLP() {
    if (stacked_.empty()) {
        return nullptr;
    }
    qzMLP* top = stacked_.back();
    stacked_.pop_back();
    return top;
}

bool qzEngine::RestoreCurrentDirectory() {
    const std::string folder =
        qz::platform::ToUtf8(startDirectory_.CStr(), static_cast<size_t>(startDirectory_.Length()));
    if (folder.empty() || !qz::platform::SetCurrentDirectory(folder)) {
        ConsolePrintf(&g_Console, "^1The start folder %ls cannot be made current again",
                      startDirectory_.CStr());
        return false;
    }
    return true;
}

bool qzEngine::StartRestartProgram() {
    if (restartProgram.IsEmpty()) {
        return false;
    }
    std::string path = qz::platform::NativePath(restartProgram.CStr(),
                                                static_cast<size_t>(restartProgram.Length()));
    // Never looked up on the search path: the program is the file the path names.
    if (!path.starts_with('/')) {
        path = qz::platform::ToUtf8(startDirectory_.CStr(),
                                    static_cast<size_t>(startDirectory_.Length())) +
               "/" + path;
    }
    if (!qz::platform::StartProgram({path})) {
        ConsolePrintf(&g_Console, "^1The restart program %ls did not start", restartProgram.CStr());
        return false;
    }
    return true;
}

void qzEngine::SetLanguage(const qzSharedString& name) {
    g_Variables.Set(u"Language", name);
    qzSharedString path =
        name.EndsWithNoCase(u".QZL") ? name : FormatString(u"Misc\\%ls.QZL", name.CStr());
    if (FileExists(path)) {
        language_.LoadFile(path);
    }
}

void qzEngine::AddPendingCommandLine(const qzSharedString& line) {
    // A private copy: string records are not shared across threads.
    qzSharedString own = line.Clone();
    qzLockGuard guard(g_CommandLock);
    pendingLines_.push_back(std::move(own));
}

bool qzEngine::HasPendingCommandLines() const {
    qzLockGuard guard(g_CommandLock);
    return !pendingLines_.empty();
}

void qzEngine::ExecutePendingCommands() {
    ++frameCounter_;
    qz::platform::Rand();
    qzLockGuard guard(g_CommandLock);
    while (!pendingLines_.empty()) {
        qzSharedString line = std::move(pendingLines_.front());
        pendingLines_.erase(pendingLines_.begin());
        const int32_t blank = line.FindChar(u' ');
        qzSharedString command = line.Mid(0, blank);
        qzSharedString arguments;
        if (blank + 1 < line.Length()) {
            arguments = line.Tail(blank + 1);
        }
        if (!RunCommand(this, command, arguments)) {
            ConsolePrintf(&g_Console, "Command not recognized");
        }
    }
}

bool RunCommand(qzEngine* engine, const qzSharedString& command, const qzSharedString& arguments) {
    // By index: a command may push or drop processes while it runs.
    const std::vector<qzMLP*>& stacked = engine->StackedMLPs();
    for (size_t i = 0; i < stacked.size(); ++i) {
        if (stacked[i] && stacked[i]->TryRunCommand(command, arguments)) {
            return true;
        }
    }
    if (engine->CurrentMLP() && engine->CurrentMLP()->TryRunCommand(command, arguments)) {
        return true;
    }
    if (engine->TryRunCommand(command, arguments)) {
        return true;
    }
    return engine->ConsoleMLP() && engine->ConsoleMLP()->TryRunCommand(command, arguments);
}
