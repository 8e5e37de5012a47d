// The engine's built-in console commands: the main loop (EXIT, SLEEPTIME, TIMESCALAR), the
// statistics overlay toggles (FPS, POLY, VERTEX, RENDERCALL, SHADERVAR, SHADERVARIGNORE,
// TEXSWITCH), the process stack report (PRINTMLPSTACK), the version (VER), the console key, the
// RTF console log, the language table's reload (LANGUAGEREFRESH) and the level archives:
// OpenQZX name mounts "QZD\name.QZX" in front of every file source when it exists, CloseQZX
// name closes the archive opened under that name. `qzEngine::Init` creates them and registers
// them on the engine, which owns them (and so the archives still open).
//
// The toggles take "0" (off) or "1" (on) as the first character after any blanks; anything else
// inverts. WIREFRAME, TEXDUMP, SCREENSHOT and ACTIVATECONSOLE say that they are not available
// yet: their device and console parts are still to come.
#pragma once

#include "foundation/console_command.h"

#include <cstdint>
#include <memory>
#include <vector>

std::vector<std::unique_ptr<qzConsoleCommand>> CreateEngineCommands();

// The toggle rule: the new state of a flag given the argument text.
bool ToggleFromArgument(const qzSharedString& arguments, bool current);

// Whether the console key opens and closes the in-game console (command "Console").
extern uint8_t g_ConsoleKeyEnabled;
