// The demo data of the helicopter types, written at build time (never committed): one type
// folder "Choppers\Gunship" (aircraft/chopper_type.h):
//
//     Body.QZM          a slate-blue gunship about 15 m long, nose towards -z: the cabin
//                       ("CHOPPER Cabin", the collision box's node) with its windscreen and a
//                       yellow stripe, the tail boom and fin, skids, the main rotor's two crossed
//                       blades ("Heli blades [main]", 12 m across) and the tail rotor on the
//                       fin's right ("Heli blades [back]")
//     EngineBase.WAV    the rotor: a deep thump 14 times a second over a turbine whine, one
//                       second that loops without a seam
//     Properties.XML    one "Camera" element (a chase camera that widens with speed)
//     1.CAM             its placement: 16 m behind and 4 m above, looking just ahead
//
//     WriteDemoChopperFiles("data", failed);
//
// The mesh uses the coloured-mesh effect of the demo's damage models (vertex colours, no
// texture); every face has its own outward side, underneath included, since the helicopter is
// seen from below. The sound is mono 22,050 Hz and comes out the same on every build.
#pragma once

#include "model/model_file.h"

#include <cstdint>
#include <string>
#include <vector>

qzModelFile MakeDemoGunshipModel();
std::vector<int16_t> MakeGunshipRotorLoop();
// The text of "Choppers\Gunship\Properties.XML".
std::string DemoGunshipProperties();

// Writes every file above under the data folder (the model writer's write folder must be that
// folder). False when one was not written; `failed` then names it.
bool WriteDemoChopperFiles(const std::string& dataFolder, std::string& failed);
