// The demo data set's mission scripts, written through the mission script writer:
//
// - "Scripts\Demo.qzScript", the demo race: a start trigger naming the demo track
//   ("Maps\Demo.QZW") and the loading menu "Menu\Loading.qzMenu". The front menu's Race and
//   `CREATESPGAME Demo` start it.
// - "Scripts\Bench.qzScript", the same on the benchmark level ("Maps\Bench.QZW").
// - "Scripts\Atmosphere\Night.qzScript", the atmosphere script LOADMAP adds to a world: a start
//   trigger with the default settings; the lighting objects it will hold come with the lighting
//   pipeline.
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
// A mission whose root is one start trigger naming the world and loading menu.
std::vector<uint8_t> StartTriggerMission(const char16_t* world, const char16_t* loadingMenu);

const qzDemoMission* DemoMissions(int32_t& count);
