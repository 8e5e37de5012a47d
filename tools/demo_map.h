// The demo levels' map pictures for the HUD minimap, drawn from a world's first road network.
//
// The mapped road nodes' box fills the picture less a 16-pixel border on each side, larger z up,
// as the minimap places its markers; each link between two mapped nodes is a road stroke with a
// dark edge, and everything else is transparent so the picture can turn over the scene.
//
//     WriteFileBytes("Maps/Demo.QZT", TextureFileFromImage(DemoMapImage(DemoTrackWorld(), 208,
//     96)));
#pragma once

#include "tools/demo_menu_images.h"
#include "tools/world_file_writer.h"

#include <cstdint>

qzDemoImage DemoMapImage(const TestWorld& world, uint32_t width, uint32_t height);
// A small round marker for the map: white, with a dark rim, transparent around it.
qzDemoImage DemoMapMarkerImage(uint32_t size);
