#include "program/run_engine.h"

#include "app/command_queue.h"
#include "app/console_window.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "app/engine_commands.h"
#include "app/terminal_console_input.h"
#include "app/terminal_console_output.h"
#include "app/window.h"
#include "app/window_hooks.h"
#include "audio/audio.h"
#include "audio/audio_device_install.h"
#include "foundation/console.h"
#include "foundation/fast_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "input/create_input_system.h"
#include "input/input.h"
#include "menu/console/gui_console.h"
#include "model/mesh/mesh_services.h"
#include "platform/os/file.h"
#include "platform/text/text.h"
#include "platform/window/native_window.h"
#include "program/start_screen.h"
#include "program/startup_registration.h"
#include "race/session/game_entry.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "video/statistics_overlay.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The recorded sequence of the start-up's file reads, replayed from one pass over the archive.
constexpr const char16_t* kStartUpArchive = u"QZD\\Autoexec.cfg";
// Seconds a headless engine sleeps each frame when its configuration set no SLEEPTIME.
constexpr float kHeadlessSleepTime = 0.01f;

void MountDataFolder() {
    // The file system lists the data folder from its first use; a source list that lost it
    // (a tool that unmounted everything) gets it back at the end.
    std::vector<qzFileSystem*>& mounted = MountedFileSystems();
    qzFileSystem* dataFolder = &DataFolderFileSystem();
    if (std::find(mounted.begin(), mounted.end(), dataFolder) == mounted.end()) {
        MountFileSystem(dataFolder, false);
    }
}

// The game window (RESX x RESY, centred when windowed, else full screen at the desktop's
// origin) and the video device on it. Without a display, or when the window or the device
// cannot be made, nothing stays made and the engine runs headless on the terminal. The input
// system and the audio device (silent when there is no sound device) are attached with the
// video device; the input system opens on the window once the game's commands are registered.
bool StartWithDevices(int32_t width, int32_t height, bool framed) {
    if (!qz::platform::HasDisplay()) {
        return false;
    }
    int32_t desktopWidth = 0, desktopHeight = 0;
    qz::platform::DesktopSize(desktopWidth, desktopHeight);
    qzWindow::Rect rect{0, 0, width, height};
    if (g_Windowed) {
        rect.left = (desktopWidth - width) / 2;
        rect.top = (desktopHeight - height) / 2;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    qzWindow* window = CreateMainWindow(g_ApplicationName, rect, !g_Windowed, framed);
    if (!window->GetHandle()) {
        delete window;
        return false;
    }
    window->Show();
    auto video = std::make_unique<qzD3D9Video>();
    if (!ApplyConfiguredVideoMode(*video, window)) {
        video.reset();
        delete window;
        return false;
    }
    qzInput* input = CreateInputSystem(g_Variables.Get(u"InputHandler").GetInt(0));
    g_Engine.AttachWindow(window);
    qzAudio* audio = CreateAudioDevice(window);
    SetCurrentVideoDevice(video.get());  // model/: mesh data makes its buffers on it
    g_Engine.Attach(video.release(), audio, input);
    RegisterWithDevices(g_Engine);
    g_Engine.RestartFrameTimer();
    input->Init(window, !g_Windowed);
    return true;
}

}  // namespace

int RunEngine() {
    // The terminal shows the console in every mode: the server's log goes to its standard
    // output, and start-up lines appear before any window exists.
    auto* terminal = new qzTerminalConsoleOutput;
    g_Console.AddSink(terminal);

    MountDataFolder();
    std::unique_ptr<qzFastFS> startUpArchive;
    if (FileExists(kStartUpArchive)) {
        startUpArchive = std::make_unique<qzFastFS>(kStartUpArchive);
        MountFileSystem(startUpArchive.get(), true);
    }
    RegisterBeforeConfiguration(g_Engine);
    g_Engine.Init(g_LogLevel);
    qzEngineWindowHooks windowHooks(g_Engine);

    if (!g_CommandQueue.LoadFile(g_ConfigFileName, false)) {
        // Without its configuration the program has no data to show (a misnamed file, or a
        // start from another folder): a window of defaults would be black, full screen and
        // without text. It ends here, saying where it looked.
        const std::string folder = qz::platform::CurrentDirectory();
        const std::u16string wideFolder = qz::platform::FromUtf8(folder.data(), folder.size());
        ConsolePrintf(&g_Console, "^1The configuration file %ls is not in %ls",
                      g_ConfigFileName.CStr(), wideFolder.c_str());
        ConsolePrintf(&g_Console,
                      "Start qz in the folder that holds it (the demo's is data/), or name one "
                      "that is there on the command line");
        startUpArchive.reset();
        std::fflush(stdout);
        g_Console.RemoveSink(terminal);
        delete terminal;
        return 1;
    }
    g_CommandQueue.Run();

    // Gamma starts at 1.0 whatever the configuration set before its first BLOCK.
    const int32_t width = g_Variables.Get(u"RESX").GetInt(1024);
    const int32_t height = g_Variables.Get(u"RESY").GetInt(768);
    g_Variables.Set(u"Gamma", u"1.0");
    const bool framed = g_Variables.Get(u"WindowFrame").GetInt(1) != 0;
    if (!g_InitEngine || !StartWithDevices(width, height, framed)) {
        // Headless, the console window shows the console when a display can show it.
        if (!g_InitEngine) {
            OpenConsoleWindow();
        }
        g_Engine.Attach(nullptr, nullptr, nullptr);
        RegisterWithoutDevices(g_Engine);
        // Nothing paces a headless engine but its sleep: an idle server would spin a whole
        // core. Unless the configuration chose a SLEEPTIME (before or after this point), it
        // sleeps between frames and answers within a hundredth of a second.
        if (!g_SleepTimeChosen) {
            g_Engine.sleepTime = kHeadlessSleepTime;
        }
    }
    StartTerminalConsoleInput();

    RegisterProcessFactories(g_Engine);
    g_Engine.Start();
    // With a video device: the 2D renderer, and the start-up screen as the current process.
    std::unique_ptr<qzStartScreen> startScreen;
    std::unique_ptr<qzStatisticsOverlay> statisticsOverlay;
    if (qzVideo* video = EngineVideo()) {
        g_Engine.spriteRenderer = new qzSpriteRenderer(video);
        statisticsOverlay = std::make_unique<qzStatisticsOverlay>(*g_Engine.spriteRenderer);
        g_Engine.statisticsOverlay = statisticsOverlay.get();
        startScreen = std::make_unique<qzStartScreen>(g_Engine);
        g_Engine.SetCurrentMLP(startScreen.get(), true);
        g_Engine.AttachConsole(new qzGUIConsole());  // the in-game console, closed
    }
    // The archive holds only the reads of the start-up: later ones must reach the real files.
    // It is closed by itself, not as "the first source", since the start-up configuration may
    // have mounted the write folder in front of it.
    startUpArchive.reset();
    g_CommandQueue.Resume();
    // From here on typed lines and the window wait for the frame: a script running long goes
    // on in the next frames instead of holding them.
    g_CommandQueue.Run(qzCommandQueue::kTickSlice);

    // FrameClockFPS (set on the command line or before the first BLOCK): every frame counts
    // exactly 1 / FrameClockFPS seconds whatever the wall clock says, so that a display test or a
    // benchmark sees the same frames from the same input on a fast or a loaded machine.
    // The command queue then runs each frame's share of a script whatever its commands cost.
    float tickSlice = qzCommandQueue::kTickSlice;
    if (const float rate = g_Variables.Get(u"FrameClockFPS").GetFloat(0.0f); rate > 0.0f) {
        g_Engine.SetFrameTimeSource([rate] { return 1.0f / rate; });
        tickSlice = 0.0f;
    }
    while (g_Engine.IsRunning()) {
        g_Engine.Frame();
        if (g_Engine.Window()) {
            g_Engine.Window()->PumpMessages();
        }
        g_CommandQueue.Tick(g_Engine.FrameTime(), tickSlice);
    }

    StopTerminalConsoleInput();
    ConsolePrintf(&g_Console, "Cleaning up..");
    // The game first: its level, which may be the current process, goes with it.
    ReleaseRaceGame();
    qzMLP* current = g_Engine.TakeCurrentMLP();
    if (current != startScreen.get()) {
        delete current;
    }
    startScreen.reset();
    g_Engine.AttachConsole(nullptr);  // its menu goes before the menus and the renderer
    SetCurrentVideoDevice(nullptr);
    ConsolePrintf(&g_Console, "Shutting down...");
    ReleaseAtShutdown();
    g_Engine.statisticsOverlay = nullptr;
    statisticsOverlay.reset();
    delete std::exchange(g_Engine.spriteRenderer, nullptr);  // before the video device
    g_Engine.Shutdown();
    CloseConsoleWindow();
    std::fflush(stdout);
    std::fflush(stderr);
    // Left by an update download: it takes over once this process has let go of its files.
    g_Engine.StartRestartProgram();
    std::fflush(stdout);
    g_Console.RemoveSink(terminal);
    delete terminal;
    return 0;
}
