// The demo data set's mission scripts, written through the mission script writer:
//
// - "Scripts\Demo.qzScript", the demo race: a start trigger naming the demo track
//   ("Maps\Demo.QZW") and the loading menu "Menu\Loading.qzMenu", which starts a three-second
//   start gate (a time trigger that then enables the lap line and opens the start zone, a volume
//   trigger of radius 60 around the start line whose enter event, the lap line, counts laps up
//   to three and whose leave event collects the cars in an entity cache; the zone watches the
//   entities of the object that pulses it, and the players' cars join once the race creates
//   them through mission objects). The front menu's Race
//   and `CREATESPGAME Demo` start it.
// - "Scripts\Bench.qzScript", the same on the benchmark level ("Maps\Bench.QZW").
// - "Scripts\Atmosphere\Night.qzScript", the atmosphere script LOADMAP adds to a world: a start
//   trigger with the default settings; the lighting objects it will hold come with the lighting
//   pipeline.
// - "Scripts\MissionObjects.qzScript", one object of every mission class the game has, on the
//   demo track, hung off a script parameter (which passes no pulse on) so that they load and
//   none fires (`LOADSCRIPT
//   MissionObjects` in a running game; also the mission script fuzz target's seeds).
#pragma once

#include <cstdint>
#include <vector>

struct qzDemoMission {
    const char* fileName;  // under the data folder, with forward slashes
    std::vector<uint8_t> (*build)();
};

std::vector<uint8_t> DemoRaceMission();
std::vector<uint8_t> BenchMission();
std::vector<uint8_t> NightAtmosphereMission();
std::vector<uint8_t> MissionObjectsSampleMission();
// A mission whose root is one start trigger naming the world and loading menu.
std::vector<uint8_t> StartTriggerMission(const char16_t* world, const char16_t* loadingMenu);

const qzDemoMission* DemoMissions(int32_t& count);
