// The demo data set's mission scripts, written through the mission script writer:
//
// - "Scripts\Demo.qzScript", the demo race: a start trigger naming the demo track
//   ("Maps\Demo.QZW") and the loading menu "Menu\Loading.qzMenu", which first loads the sky
//   set "Skies\Demo" (its rain falls when the variable "Rain" is 1), then creates the four
//   players' cars on the start grid (a race player creation for each of the slots 1 to 4 - the
//   human's coupe in front, then a pickup, a coupe and a pickup of the computer - each firing the
//   car spawner of its grid place), flies the camera down to the grid (`kDemoFlyByTime` seconds,
//   any key skips it), then shows the countdown menu "Menu\Countdown.qzMenu" on the
//   head-up display and starts the race start (drivers for the four cars, held until its
//   three-second countdown with its sounds "3.WAV" to "0.WAV" ends), whose release starts a
//   three-second start gate (a time trigger that then enables the lap line and opens the start
//   zone, a volume trigger of radius 60 around the start line whose enter event, the lap line,
//   counts laps up to three and whose leave event collects the cars in an entity cache). The
//   race plays the music of the "Music" folders from its start, sounds the horn "Horn.wav" at
//   the release, and slows the game to 0.3 for a moment when the player's car crosses the line
//   at the end of its last lap (a start zone watching the player's car alone, opened with the
//   start gate, counting its entries). The ambient traffic starts at the release, passed on by
//   a script clean and a text note that say so in the editor. The level opens out of black (a
//   screen image clearing over 1.2 s) and the computer cars show as yellow blips on the HUD's
//   minimap (a map link to their spawners). The front menu's Race and `CREATESPGAME Demo`
//   start it.
// - "Scripts\Bench.qzScript", the same on the benchmark level ("Maps\Bench.QZW").
// - "Scripts\Vantorel_TRACK1.qzScript" and "...TRACK5...", the demo race again, and
//   "...TRACK2...", the benchmark level's: the single race's tracks 1 and 2 and its ghost track.
// - "Scripts\Atmosphere\Night.qzScript", the atmosphere script LOADMAP adds to a world: a start
//   trigger with the default settings; the lighting objects it will hold come with the lighting
//   pipeline.
// - "Scripts\MissionObjects.qzScript", one object of every mission class the game has, on the
//   demo track, hung off a script parameter (which passes no pulse on) so that they load and
//   none fires (`LOADSCRIPT
//   MissionObjects` in a running game; also the mission script fuzz target's seeds).
// - "Scripts\Chase.qzScript", the chase: the player's coupe on the demo track's grid and a
//   computer pickup on the straight behind it; when the race start's countdown releases the
//   player, a combat driver action gives the pickup a driver that hunts the player's car, and a
//   coupe further on joins as road-following traffic; the first time the player's car goes
//   faster than 80 km/h, "TOO FAST!" shows on the HUD ("Menu\TooFast.qzMenu") and the pickup
//   boosts; ninety seconds after the release the pickup loses its driver and the hunt is over;
//   an orange arrow at the top right of the view points to the pickup (an arrow link to its
//   spawner, model "Models\Arrow.QZM"); a helicopter of the type "Gunship" hovers by the
//   grandstand from the start, and explodes when the weapons bring it down; from the start a
//   bomber (airplane type "Bomber") flies 80 m up from 120 m ahead of the start line, and its AI
//   controller turns it onto the player's coupe for bombing runs; a harbour launch (ship type
//   "Launch") sails the pond inside the loop under an AI controller aimed at the player's coupe
//   while it has the coupe in sight and at the bomber overhead otherwise, its probe ray turning
//   it away from the bank (`CREATESPGAME Chase`).
// - "Scripts\Finale.qzScript", a mission's end: the player's coupe alone on the grid with the
//   music; the countdown's release sounds the horn and starts the crowd's looped cheering by the
//   line, and twenty seconds later the cut-scene bars and a closing text are set, the cheering
//   stops and the end-game menu "Menu\Mission_End.qzMenu" holds the game (`CREATESPGAME
//   Finale`; Escape leaves it).
// - "Scripts\Walk.qzScript", on foot: the demo's character type "Driver" spawned as a character
//   on the grass inside the main straight, facing across the road to the grandstand
//   (`qzCreateCharacter`), and a human driver action that makes it the player's entity: the
//   character keys (W A S D) steer it relative to where the mouse aims, the digit keys play its
//   lists (5 stands it up, 6 walks, 7 runs, 8 raises its arms, 9 steps back, 0 sits it down) and
//   the player's camera follows it (`CREATESPGAME Walk`).
#pragma once

#include "foundation/math/vector3.h"

#include <cstdint>
#include <vector>

// The length of the demo race's start fly-by, in seconds.
inline constexpr float kDemoFlyByTime = 6.0f;

struct qzDemoMission {
    const char* fileName;  // under the data folder, with forward slashes
    std::vector<uint8_t> (*build)();
};

std::vector<uint8_t> DemoRaceMission();
std::vector<uint8_t> BenchMission();
std::vector<uint8_t> NightAtmosphereMission();
std::vector<uint8_t> MissionObjectsSampleMission();
std::vector<uint8_t> ChaseMission();
std::vector<uint8_t> FinaleMission();
std::vector<uint8_t> WalkMission();
// Where the walk's figure is dropped: on the grass inside the main straight, a metre up, facing
// across the road to the grandstand.
inline constexpr qzVector3 kDemoWalkStart{-300.0f, 9.0f, -900.0f};
// The AI of an airplane or a ship hunting the player, for a mission being written in `manager`:
// a `qzCreateAI` whose controllers (aircraft/ai_controller.h) choose their target among what the
// spawners of `quarry` made (the player's car spawner first) and may shoot at it, fired by the
// vehicle spawner `vehicleSpawner` (added to its targets) so that each vehicle it puts into the
// level gets its controller at once. Returns the action's id. The chase's bomber and launch take
// it:
//
//     AddVehicleAI(race.manager, bomber->GetEntityId(), {playerCar->GetEntityId()});
class qzEntityManager;
int32_t AddVehicleAI(qzEntityManager* manager, int32_t vehicleSpawner,
                     const std::vector<int32_t>& quarry);
// A mission whose root is one start trigger naming the world and loading menu.
std::vector<uint8_t> StartTriggerMission(const char16_t* world, const char16_t* loadingMenu);

const qzDemoMission* DemoMissions(int32_t& count);
