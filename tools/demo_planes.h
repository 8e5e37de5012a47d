// The demo data of the airplane and ship types, written at build time (never committed):
//
//     "Planes\Bomber\Body.QZM"        a propeller bomber about 15 m long with 20 m of wing: a
//                                     sand-coloured fuselage (the "HULL" node), dark-green
//                                     wings and tail, a glazed nose, two engine nacelles with
//                                     dark propeller discs, and under the belly a bomb bay that
//                                     carries the bomb-launcher turret (weapon mask 8), and
//                                     a chain-gun turret under the nose (weapon mask 1)
//     "Planes\Bomber\Engine.WAV"      a propeller drone: a one-second loop of a low buzz
//     "Planes\Bomber\Properties.XML"  a bomber, speed 0.4 (35 m/s at the half throttle of its runs)
//     "Planes\Bomber\1.CAM" .. "4.CAM"  chase, close chase, side and top cameras
//     "Ships\Patrol\Body.QZM"         a grey patrol boat about 24 m long with a white
//                                     wheelhouse
//     "Ships\Patrol\Engine.WAV"       a diesel rumble loop
//     "Ships\Patrol\Properties.XML", "Ships\Patrol\1.CAM" .. "4.CAM"
//     "Ships\Launch\Body.QZM"         a harbour launch 7 m long, built as the patrol boat is:
//                                     a navy-blue hull and a white cabin with a short mast
//     "Ships\Launch\Engine.WAV"       the same diesel rumble
//     "Ships\Launch\Properties.XML"   speed 0.4 (5 m/s at full throttle), steer 3: small
//                                     enough to turn about on the demo track's pond
//     "Ships\Launch\1.CAM" .. "4.CAM"
//
//     WriteDemoPlaneFiles("data", failed);
//
// Models are in the demo's 20 units a metre with the nose toward -z and use the coloured-mesh
// effect of the demo's damage models; the sounds are mono 22,050 Hz and the same on every build.
#pragma once

#include "model/model_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

qzModelFile MakeDemoBomberModel();
qzModelFile MakeDemoPatrolBoatModel();
qzModelFile MakeDemoLaunchModel();
std::vector<int16_t> MakePropellerDrone();
std::vector<int16_t> MakeDieselRumble();
// The text and camera files of every type, by path under the data folder ("Planes/Bomber/...").
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoPlaneShipFiles();

// Writes every file above under the data folder (the model writer's write folder must be that
// folder). False when one was not written; `failed` then names it.
bool WriteDemoPlaneFiles(const std::string& dataFolder, std::string& failed);
