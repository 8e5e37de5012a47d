// How a game starts from the console and the front menu: the current game root and the commands
// that make one and load a mission into it.
//
//     CREATESPGAME Demo      makes the current game (when there is none) with one human and 32
//                            computer slots and starts "Scripts\Demo.qzScript"
//     LOADSCRIPT Demo        runs "Scripts\Demo.qzScript" in the current game
//     LOADMAP Demo           writes "Temp.qzScript" (a start trigger naming "Maps\Demo.QZW") and
//                            starts it with "Scripts\Atmosphere\Night.qzScript"
//     PRINTWIILIGHT          the loaded level's script and world, and its lighting renderer's
//                            ambient colour and lights
//     VISCAMS                bakes the visibility of every scripted camera of the loaded level
//                            and writes its script again (mission/objects/create_camera.h)
//
// `RegisterRaceCommands` adds them to the engine before the game's other commands
// (race/game_commands.h), so these take the names.
//
// Decisions:
// - LOADSCRIPT uses the current game without making one; without one it logs a line saying
//   CREATESPGAME (or the front menu's Race) makes it, and does nothing. LOADMAP makes the game
//   when there is none (with no player slots), so that a start-up configuration or VISMAP's
//   batch loads a world on a bare program.
// - A name typed at the console stays inside the data folders: a script or world name holding a
//   ".." component or starting at the root ('/', '\' or a drive colon) is refused with a line.
// - LOADMAP's scratch manager and its trigger are released once the scripts have started.
// - The current game is deleted at shut-down (`ReleaseRaceGame`), and when the player leaves a
//   race started from the front menu.
// - A start asked while the loading screen is loading a level is refused with a line.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <functional>

class qzGameRoot;
class qzEngine;

// The current game, or null.
qzGameRoot* CurrentGameRoot();
// Makes the root current (the previous one is deleted); null deletes the current one.
void SetCurrentGameRoot(qzGameRoot* root);

// The current game, made (local, no transports) when there is none.
qzGameRoot& EnsureGameRoot();
// CREATESPGAME: slots, then the script's start.
void StartScriptGame(const qzSharedString& script);
// LOADSCRIPT: the script in the current game (which must exist), replace set.
bool RunScriptInGame(const qzSharedString& script, bool replace);
// LOADMAP: the world "Maps\<name>.QZW" with the atmosphere script.
void LoadMapInGame(const qzSharedString& name);
// The front menu's race: ends any game, starts the script as a fresh game, and makes Escape in
// the level end that game and bring back the process that was current at the call. A race in it
// ends 10 seconds after the player finishes, whoever is still driving.
void StartFrontMenuRace(const qzSharedString& script);
// The same way into a game for a caller that sets the game up itself: ends any game, makes a fresh
// local one current and hands it to `start`, which fills its slots and starts its script. When a
// level came of it, Escape in the level (or the end menus' continue) ends that game, brings back
// the process that was current at the call and then runs `left`. False, with no game kept, while
// a level is loading (with a line naming `what`) or when no level came of the start.
bool StartFrontMenuGame(const qzSharedString& what, const std::function<bool(qzGameRoot&)>& start,
                        std::function<void()> left = nullptr);

// Mounts the write folder as a read source at the back of the list (once), so files the game
// wrote there (LOADMAP's script, replays) are read back.
void MountWriteFolderSource();

// Whether a name from the console stays inside the data folders; logs why when it does not.
bool IsDataRelativeName(const char* command, const qzSharedString& name);

void RegisterRaceCommands(qzEngine& engine);
// Enters the session's messages (network, camera, pre-cache) in the message list; done by
// RegisterRaceCommands, before any is sent.
void RegisterSessionMessageNames();
// Shut-down: the current game and its level.
void ReleaseRaceGame();
