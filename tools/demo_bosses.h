// The demo data of the bosses, written at build time (never committed):
//
//     "Models\Boulder.QZM"        a rough grey-brown rock about 80 units across (a lumpy sphere,
//                                 its lowest and highest points 38 units from its centre), the
//                                 rolling boulder's mesh
//     "Models\ChopperBoss.QZM"    the helicopter boss: an olive cabin and tail boom, skids and a
//                                 dark rotor disc, about 300 units long, nose towards -z
//     "Audio\RockRoll.WAV"        the boulder's rumble: a low, grinding loop of two seconds
//     "Audio\RockContact1.WAV", "Audio\RockContact2.WAV"  two cracks of stone landing on stone
//     "Audio\Heli.WAV"            the boss's rotor: a chopping loop of one second
//     "Audio\Rocket_Start.WAV"    a rocket's launch hiss
//
//     WriteDemoBossFiles("data", failed);
//
// The meshes use the coloured-mesh effect of the demo's damage models (vertex colours, no
// texture); the sounds are mono 22,050 Hz and come out the same on every build.
#pragma once

#include "model/model_file.h"

#include <cstdint>
#include <string>
#include <vector>

qzModelFile MakeDemoBoulderModel();
qzModelFile MakeDemoChopperBossModel();
std::vector<int16_t> MakeRockRollLoop();
std::vector<int16_t> MakeRockCrack(uint32_t seed);
std::vector<int16_t> MakeRotorLoop();
std::vector<int16_t> MakeRocketHiss();

// Writes every file above under the data folder (the model writer's write folder must be that
// folder). False when one was not written; `failed` then names it.
bool WriteDemoBossFiles(const std::string& dataFolder, std::string& failed);
