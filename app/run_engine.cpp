#include "app/run_engine.h"

#include "app/audio_device_hooks.h"
#include "app/command_queue.h"
#include "app/console_window.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "app/terminal_console_input.h"
#include "app/terminal_console_output.h"
#include "app/video_device_hooks.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/fast_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "platform/window/native_window.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The recorded sequence of the start-up's file reads, replayed from one pass over the archive.
constexpr const char16_t* kStartUpArchive = u"QZD\\Autoexec.cfg";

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
// system opens on the window once the video device is up; the audio device joins them here
// (silent when there is no sound device).
bool StartWithDevices(int32_t width, int32_t height, bool framed) {
    if (!g_VideoDeviceHooks.create || !qz::platform::HasDisplay()) {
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
    qzVideo* video = g_VideoDeviceHooks.create();
    if (!g_VideoDeviceHooks.applyConfiguredMode(video, window)) {
        g_VideoDeviceHooks.destroy(video);
        delete window;
        return false;
    }
    qzInputDevice* input = nullptr;
    if (g_CreateInputDevice) {
        input = g_CreateInputDevice(g_Variables.Get(u"InputHandler").GetInt(0));
    }
    g_Engine.AttachWindow(window);
    qzAudio* audio = g_AudioDeviceHooks.create ? g_AudioDeviceHooks.create(window) : nullptr;
    g_Engine.Attach(video, audio, input);
    g_Engine.RestartFrameTimer();
    if (input) {
        input->Init(window, !g_Windowed);
    }
    return true;
}

}  // namespace

void StopEngine() {
    g_Engine.Stop();
}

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
    g_Engine.Init(g_LogLevel);

    g_CommandQueue.LoadFile(g_ConfigFileName, false);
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
    }
    StartTerminalConsoleInput();

    g_Engine.Start();
    // The archive holds only the reads of the start-up: later ones must reach the real files.
    // It is closed by itself, not as "the first source", since the start-up configuration may
    // have mounted the write folder in front of it.
    startUpArchive.reset();
    g_CommandQueue.Resume();
    g_CommandQueue.Run();

    while (g_Engine.IsRunning()) {
        g_Engine.Frame();
        if (g_Engine.Window()) {
            g_Engine.Window()->PumpMessages();
        }
        g_CommandQueue.Tick(g_Engine.FrameTime());
    }

    StopTerminalConsoleInput();
    ConsolePrintf(&g_Console, "Cleaning up..");
    delete g_Engine.TakeCurrentMLP();
    ConsolePrintf(&g_Console, "Shutting down...");
    g_Engine.Shutdown();
    CloseConsoleWindow();
    std::fflush(stdout);
    std::fflush(stderr);
    g_Console.RemoveSink(terminal);
    delete terminal;
    return 0;
}
