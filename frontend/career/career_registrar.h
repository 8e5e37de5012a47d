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
// - The multiplayer race session and most of the career's menu functions are not built yet:
//   the command registers the car statistics (frontend/career/car_statistics.h) at their place
//   and says in one line each what is missing.
// - A second run replaces the career and deletes the first one (nothing else holds it yet).
// - An error menu with no main menu to show it on is said on the console.
#pragma once

class qzEngine;

// LOADRACINGFUNCTIONS.
void RegisterCareerFunctions();

// Adds LOADRACINGFUNCTIONS to the engine's commands.
void RegisterCareerCommands(qzEngine& engine);
