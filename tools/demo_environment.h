// The demo track's environment: its sky set and rain streak, and (added to the track's world
// description) its pond, its shop window, a patch of foliage and a strip of terrain.
//
//     WriteDemoSkySet("data", failed);   // data/Skies/Demo and data/Textures/Rain.QZT
//
// The sky set "Skies\Demo" holds "Reflection.QZT" and "WaterReflection.QZT" (the sky as seen
// round the horizon: a band from the pale horizon up to the deep blue overhead, the ground haze
// below; u runs round the horizon, v from straight up to straight down) and "Flare.ZRW" (the
// afternoon sun, where the track's sun light comes from). "Textures\Rain.QZT" is a soft
// streak: opaque down its middle, clear at its sides.
#pragma once

#include "tools/world_file_writer.h"

#include <string>

// The sky set's folder name, as the demo race's sky-loading object names it.
inline constexpr const char16_t* kDemoSkyName = u"Demo";

bool WriteDemoSkySet(const std::string& dataFolder, std::string& failed);
