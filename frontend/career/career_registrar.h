// The career's console commands: LOADRACINGFUNCTIONS, which brings the career to life, and
// RaceDataSave, which it adds and which writes the career to its profile.
//
//     RegisterCareerCommands(engine);   // at start-up, before the configuration runs
//     ...
//     LOADRACINGFUNCTIONS               // in the configuration, followed by BLOCK
//     BLOCK                             // waits while a storage error menu is open
//
// `RegisterCareerFunctions` (the command's work) makes sure the menu element kinds exist,
// replaces the global career by a new one loaded from "Misc\Default.ZRW" (a new career when
// there is none) and looks at the load status: a storage failure (3, 4, 7, 10) opens its error
// menu on the main menu's stack and keeps the command queue held; anything else releases one
// hold, so the BLOCK after the command lets the configuration run on. Then it adds RaceDataSave.
//
// Decisions:
// - The career's functions are one ordered list, registered in one pass by one set of kept
//   objects (menu/menu_function_set.h): the player name, the car lists, the shop's first buttons
//   and the opponent screens (frontend/career/car_lists.h, car_shop.h, opponent_menus.h), the
//   race selection and tournament functions (frontend/career/race_selection.h,
//   tournament_menus.h), the race start and race-state functions
//   (frontend/career/race_start_functions.h), the lobby, chat and player functions
//   (frontend/career/lobby_menus.h), the car statistics (frontend/career/car_statistics.h), the
//   upgrades and part lists, then the photo and score functions
//   (frontend/career/photo_score_menus.h). An object is made only for a name nothing is registered
//   under yet, so a later run makes none; the objects live to the end of the program. The five
//   opponent name fields are registered as "qzAIName0" to "qzAIName4".
// - The first run hands the race start it made to the engine's frame listeners as the race
//   starter, which counts down there, and installs the career's race continuation and script
//   loader.
// - The first run links the career to the multiplayer race session (frontend/career/
//   session_link.h) and creates the session (net/session/racing_tvl.h); later runs keep it.
// - A second run replaces the career and deletes the first one (nothing else holds it yet).
// - An error menu with no main menu to show it on is said on the console.
#pragma once

class qzEngine;

// LOADRACINGFUNCTIONS.
void RegisterCareerFunctions();

// Adds LOADRACINGFUNCTIONS to the engine's commands.
void RegisterCareerCommands(qzEngine& engine);
