#include "app/run_engine.h"

#include "app/terminal_console_output.h"
#include "foundation/console.h"
#include "foundation/startup_switches.h"

#include <atomic>

namespace {
// Bit 0 is the run bit: cleared from any thread to end the main loop.
std::atomic<uint32_t> g_EngineFlags{0};
}  // namespace

void StopEngine() {
    g_EngineFlags.fetch_and(~1u);
}

int RunEngine() {
    g_EngineFlags.fetch_or(1u);
    auto* terminal = new qzTerminalConsoleOutput;
    g_Console.AddSink(terminal);
    ConsolePrintf(&g_Console, "^7qz engine starting, configuration file ^1%ls^7",
                  g_ConfigFileName.CStr());
    ConsolePrintf(&g_Console, "Cleaning up..");
    ConsolePrintf(&g_Console, "Shutting down...");
    g_Console.RemoveSink(terminal);
    delete terminal;
    return 0;
}
