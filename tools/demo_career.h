// The demo data set's career data files, written into "Scripts" of the data folder:
//
// - "Scripts\Cars.XML": the demo's two car types as the shop sells them - the coupe "Runner"
//   (quick, light, 14,000 to buy) and the pickup "Hauler" (slower, tougher, 11,000), each with
//   its price and resale value, repair and nitro prices, two engine upgrades, one gearbox
//   upgrade and its ammunition.
// - "Scripts\Races.XML": the demo race "Demo" (Scripts\Demo.qzScript, three laps against the
//   coupe and the two pickups of its grid) with its prizes, which unlocks the chase "Chase"
//   (Scripts\Chase.qzScript) and the pickup when it is won, and the chase itself. Their race
//   screen is the front menu, from which the demo race starts. Two tournaments on the demo
//   track: the "Runner Cup" (index 0: a heat that unlocks the final, four players of whom the
//   coupe's driver makes way for the player) and the locked "Night Cup" (index 1), which the
//   Runner Cup unlocks.
// - "Scripts\Available.XML": what a new career starts with: 3,000 in cash, a coupe, the pickup
//   in the shop and the demo race unlocked and chosen; the demo race is also the race of the
//   ghost and multiplayer race lists, so a multiplayer game's "Start race" races it.
//
// The career reads them at every start (LOADRACINGFUNCTIONS in data/Autoexec.cfg); the career
// screen (data/Menu/Career.qzMenu) lists the races, the tournament screen
// (data/Menu/Tournaments.qzMenu) the tournaments, and the garage, shop and opponent screens
// (data/Menu/Garage.qzMenu, Shop.qzMenu, Opponents.qzMenu) the cars. The cars' display texts
// are the language keys 1100201 and 1100202 (tools/demo_language.h).
#pragma once

#include <string>

struct qzDemoCareerFile {
    const char* fileName;  // under the data folder, with forward slashes
    std::string text;
};

// The three files, in the order above.
const qzDemoCareerFile* DemoCareerFiles(int& count);
