// LOADOPTIONS: the console command that brings the options screens to life.
//
// It creates one object of each option function (frontend/options/), attaches the watchers
// that apply a setting at once, makes its `qzConfigChanged` the process's change tracker and
// registers every function with the menu system, in a fixed order, so that `.qzMenu` elements
// bind to them by name: by class name, except the multi-list selection ("qzMultiListSelectFunc")
// and two plain option functions ("qzAspectRatio", "qzLocalShadowQuality"). Every watcher is
// attached with an empty default text and told the variable's current value at once, so an
// undefined variable becomes an empty one that reads as 0 (an undefined "FXVolume" silences the
// effects): a configuration sets the values it wants before it runs the command.
//
//     VAR FXVolume 0.8
//     LOADOPTIONS
//
// It also registers the game-flow functions (frontend/game_flow_functions.h) and the console-save
// placeholders (frontend/system_functions.h), and the replay start ("qzStartReplay",
// race/replay/replay.h) with its frame listener: that one object serves every run. The families
// this version does not have yet (the video device, mode and preset options, the input options, the
// window-resize hook) are named in one console line each time the command runs.
//
// The objects live to the end of the program. Running the command again builds a second set:
// the registry keeps the first set's entries, the change tracker is the second set's, and both
// sets' watchers apply every later change. `ReleaseOptionFunctions` takes every set out again
// (shut-down and tests): watchers detached, registry entries removed, objects deleted, the
// language pictures released. Main thread only.
#pragma once

#include <cstddef>

class qzEngine;

// Adds LOADOPTIONS to the engine's commands (start-up, before the configuration runs).
void RegisterOptionCommands(qzEngine& engine);
// What LOADOPTIONS does.
void LoadOptions();
void ReleaseOptionFunctions();
// How many sets of option functions exist (one per LOADOPTIONS run).
size_t OptionFunctionSets();
