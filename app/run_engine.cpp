#include "app/run_engine.h"

#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "app/terminal_console_input.h"
#include "app/terminal_console_output.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"

#include <cstdio>

void StopEngine() {
    g_Engine.Stop();
}

int RunEngine() {
    // The data folder is the current folder, where the file system reads from already.
    g_Engine.Init(g_LogLevel);

    // Until the game window exists, the terminal is the console in both modes.
    auto* terminal = new qzTerminalConsoleOutput;
    g_Console.AddSink(terminal);

    g_CommandQueue.LoadFile(g_ConfigFileName, false);
    g_CommandQueue.Run();

    // A gamma set before the first BLOCK is the window's business and starts at 1.0. The window
    // (RESX x RESY, framed unless WindowFrame is 0) and the devices join here when they exist;
    // until then every mode starts headless.
    g_Variables.Set(u"Gamma", u"1.0");
    g_Engine.Attach(nullptr, nullptr, nullptr);
    StartTerminalConsoleInput();

    g_Engine.Start();
    g_CommandQueue.Resume();
    g_CommandQueue.Run();

    while (g_Engine.IsRunning()) {
        g_Engine.Frame();
        g_CommandQueue.Tick(g_Engine.FrameTime());
    }

    StopTerminalConsoleInput();
    ConsolePrintf(&g_Console, "Cleaning up..");
    delete g_Engine.TakeCurrentMLP();
    ConsolePrintf(&g_Console, "Shutting down...");
    g_Engine.Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    g_Console.RemoveSink(terminal);
    delete terminal;
    return 0;
}
