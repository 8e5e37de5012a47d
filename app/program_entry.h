// The process's entry: the command line becomes global variables and start-up switches, and
// the program body it is given (program/'s `RunEngine`) runs, directly or, for the dedicated
// server, on the thread of a system service.
//
// The command line is split at single blanks (quotes mean nothing). Every item holding "=" sets
// a variable of `g_Variables` (name before the first "=", value after it). Then the switches:
// an item ending in ".CFG" names the configuration file, "OutputFiles=1" copies every file read
// under "Output\", "ForcePath=1" makes the program's folder the current directory, and
// "Service=name" runs the program body as that service.
#pragma once

#include "app/service.h"
#include "foundation/shared_string.h"

#include <vector>

// Runs the whole program with `run` as its body; returns the process's exit code.
int ProgramEntry(const qzSharedString& commandLine, qzRunFunction run);

// The pieces of the command line between single blanks, empty pieces included.
std::vector<qzSharedString> SplitCommandLine(const qzSharedString& commandLine);

// Handles the switch items in order ("Service=" runs `run` as the service); always true.
bool ParseCommandLine(const std::vector<qzSharedString>& items, qzRunFunction run);

// The command line as the entry received it, kept for the console window's thread.
const qzSharedString& EntryCommandLine();
