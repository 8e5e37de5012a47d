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
// It also registers the video device, mode and preset options (frontend/options/video_options.h),
// the game-flow functions (frontend/game_flow_functions.h), the console-save placeholders
// (frontend/system_functions.h) and the replay start ("qzStartReplay", race/replay/replay.h)
// with its frame listener (that one object serves every run), and adds the window-resize hook
// (frontend/menu_console_commands.h) to the main window's hooks. For the controls screen it
// registers each player's input-type and force-feedback functions, the default-bindings
// function, every key control under its name ("ForwardKey[0]", "MenuKeys[11]") and each player's
// device list ("qzInputDevice<p>"), and attaches the key controls to their players' devices
// (frontend/options/input_options.h).
//
// The objects live to the end of the program, kept together (menu/menu_function_set.h). Running
// the command again builds a second set: the registry keeps the first set's entries, the change
// tracker is the second set's, and both sets' watchers apply every later change (and both sets'
// resize hooks are in the window's list, the first one answering). `ReleaseOptionFunctions` takes
// every set out again (shut-down and tests): watchers detached, registry entries removed, objects
// deleted, the language pictures released. Main thread only.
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
