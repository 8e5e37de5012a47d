// The engine's built-in console commands: the main loop (EXIT, SLEEPTIME, TIMESCALAR), the
// statistics overlay toggles (FPS, POLY, VERTEX, RENDERCALL, SHADERVAR, SHADERVARIGNORE,
// TEXSWITCH), the process stack report (PRINTMLPSTACK), the version (VER), the console key, the
// RTF console log, the language table's reload (LANGUAGEREFRESH) and the level archives:
// OpenQZX name mounts "QZD\name.QZX" in front of every file source when it exists, CloseQZX
// name closes the archive opened under that name. `qzEngine::Init` creates them and registers
// them on the engine, which owns them (and so the archives still open).
//
// The toggles take "0" (off) or "1" (on) as the first character after any blanks; anything else
// inverts; WIREFRAME toggles the video device's wireframe flag the same way. SCREENSHOT writes
// the picture last shown, as the window shows it and at its size, as "Shot0001.TGA",
// "Shot0002.TGA"... (the first number free in the write folder, where the shots land), 24-bit
// uncompressed, rows from the bottom, and says which file it wrote. Commands that need a device
// do nothing without one (SCREENSHOT says so); TEXDUMP n prints the device's resource report (n = 1
// also dumps the keyed textures, 2 the unkeyed ones, 3 both). ACTIVATECONSOLE opens the in-game
// console (which exists only with a video device) whatever the console key's flag.
// SLEEPTIME sleeps in 20 ms pieces that end early on a stop, a typed line or a window message.
#pragma once

#include "foundation/console_command.h"

#include <cstdint>
#include <memory>
#include <vector>

std::vector<std::unique_ptr<qzConsoleCommand>> CreateEngineCommands();

// The toggle rule: the new state of a flag given the argument text.
bool ToggleFromArgument(const qzSharedString& arguments, bool current);

// The name the next SCREENSHOT writes: "Shot%ls%d.TGA" with the number zero-filled to four
// digits, the first not taken in the write folder.
qzSharedString NextScreenshotName();

// Whether the console key opens and closes the in-game console (command "Console").
extern uint8_t g_ConsoleKeyEnabled;

// Whether SLEEPTIME has run: the start-up's sleep for a headless engine then stays out.
extern bool g_SleepTimeChosen;
