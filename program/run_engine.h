// The program body: start-up, the main loop and shut-down; the one place that knows every device
// and the order things start in.
//
// Start-up runs the configuration file through the command queue up to its first BLOCK (or
// WAIT), so that commands such as APPNAME, INITENGINE, WINDOWED and VAR RESX take effect before
// the engine starts; the rest runs once the engine has started. The console shows on the
// terminal, and typed lines run as console commands. The main loop then runs engine frames and
// ticks the queue until the engine's run bit is cleared (EXIT, the service's stop control).
#pragma once

// Runs the program body on the calling thread; returns the exit code: 1 when the configuration
// file is not there (the program says where it looked and starts nothing), else 0.
// `ProgramEntry` (app/program_entry.h) is given it as its run function.
int RunEngine();
