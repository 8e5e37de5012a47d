// RUNSCRIPTIMAGE: runs a compiled script image on its own and reports what it did.
//
//     RUNSCRIPTIMAGE Scripts\Counter.QZSI 42
//
// registers the built-in node classes, loads the image into a script module (no level is
// needed), runs the given number of frames (60 when none is given; at most 1,000,000) at
// 1/60 s each, as fast as the machine goes, and prints one line for the run and one for each
// node: its index, class and state (a timer's progress, a gate's flags, a value or an
// operator's result). Lines the script prints itself (a profile node's time) come first, as
// they happen. Nothing else in the game starts scripts; this command is how a user runs one.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <string>
#include <vector>

class qzMLP;

// Adds RUNSCRIPTIMAGE to the engine's commands.
void RegisterScriptCommands(qzMLP& engine);

// What RUNSCRIPTIMAGE prints, as lines; the test host of the script tests.
std::vector<std::string> RunScriptImage(const qzSharedString& path, int32_t frames);
