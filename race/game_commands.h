// The game's console commands: loading levels, mission scripts and replays, and the content
// tools that work over every level or mission of the data set at once.
//
// `RegisterGameCommands` adds them to the engine once the devices exist, or headless right
// after the engine is attached. The tools do little themselves: they append command lines to
// the command queue, so that loading a level, waiting for it and the tool's own step follow
// one another frame by frame:
//
//     VISMAP Town         queues LoadMap Town, the lines of Vis.cfg, VisMerge, VisSave
//                         Maps\Town.QZV (nothing when Maps\Town.QZV exists already)
//     VISMAPS             VISMAP for every Maps\*.QZW except the ".QZWWii" copies
//     PRINTALLWIILIGHTS   per mission script: VAR SHOWLOADING 0, LoadScript, WAIT,
//     VISALLCAMS            PRINTWIILIGHT or VISCAMS, VAR SHOWLOADING 1
//     GENERATEQZDS s      sets ReportQZD to 1, then 100 passes of LoadScript name, Wait s over
//                         every script but "WiiMain.qzScript"
//     PRELOADFILES        reads the files whose patterns are the keys of "Preload.txt" into
//                         memory, served before every other source (nothing while REPORTQZD
//                         is set to a number other than 0: the reports need the real files)
//
// Registering also hangs the game and level time scales under the root scale and stops all
// three: game time stands still until a game sets the scales.
//
// Decisions:
// - The commands that start and load games (LOADSCRIPT, LOADMAP, CREATESPGAME, PRINTWIILIGHT)
//   and VISCAMS are the game session's (race/session/game_entry.h) and LOADREPLAY the replay
//   player's (race/replay/replay.h), registered before these. The menu families of the front
//   end, the career and the online service are not part of this program yet: the commands that
//   need them (MENUREFRESH, PRINTMENUSTACK, the LOAD...FUNCTIONS not built yet) are registered
//   and say so at each use. The menu function qzExitFunc ends the program; the race menu's
//   qzContinueFunc goes back to the race (or, with "DisableMenu"/"EnableMenu", clears or sets
//   the game context's no-pause flag; it is disabled and grey while that flag is set) and its
//   qzLeaveRaceFunc leaves the race for the front menu, as Escape does.
// - VisMerge and VisSave, which VISMAP queues, are the level's VISMERGE and VISSAVE (a level
//   loaded with DEBUG 1 has them, world/visibility/racing_scene.h); the engine's own pair only
//   says so when no level offers them.
// - PRINTAUDIOSTATS belongs to the audio folder and OpenQZX/CloseQZX to the engine's own
//   commands, which register them earlier: each name is registered once.
// - A tool whose lines would not fit in the command queue's limit queues none of them and
//   says so, rather than leaving a batch cut off part-way.
// - A second PRELOADFILES replaces the files the first one kept instead of holding two copies.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

class qzGameContext;

// How the race menu's Leave race leaves the running level (the session sets it, since the level
// lives above this folder); the handler answers false when there is no race to leave.
void SetLeaveRaceHandler(bool (*leave)());
// Where the menu functions find the running game's context (the session sets it); null or a
// source answering null: no game.
void SetGameContextSource(qzGameContext* (*current)());
// Registers the game's commands and menu functions and sets up the game time scales. Later
// calls only put back menu functions that `ReleaseGameCommands` took out.
void RegisterGameCommands();

// Shut-down: unmounts and frees the preloaded files and takes the menu functions out of the
// registry. The commands stay registered.
void ReleaseGameCommands();

// The mission script LOADSCRIPT runs: the name as it stands when it is a full path (it holds
// a ":" or starts with a slash or backslash), else under "Scripts\", with ".qzScript" added
// unless it ends in it already (any letter case).
qzSharedString MissionScriptPath(const qzSharedString& name);
