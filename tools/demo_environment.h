// The demo track's environment: its sky set and rain streak, and (added to the track's world
// description) its pond and its shop with a mirror-like window.
//
//     WriteDemoSkySet("data", failed);   // data/Skies/Demo, data/Textures/Rain.QZT, Skid.QZT
//
// The sky set "Skies\Demo" holds "Reflection.QZT" (the sky as a cube texture of 32 x 32 a face:
// what the cars' paint reflects when the scene is not rendered round them), "WaterReflection.QZT"
// (the sky as seen round the horizon: a band from the pale horizon up to the deep blue
// overhead, the ground haze below; u runs round the horizon, v from straight up to straight
// down) and "Flare.ZRW" (the
// afternoon sun, where the track's sun light comes from). "Textures\Rain.QZT" is a soft
// streak: opaque down its middle, clear at its sides; "Textures\Skid.QZT" is the tyre mark
// (dark rubber with soft edges across U, tread grooves along V); "Textures\Cross.QZT" is the
// crosshair of a character on foot (a white ring with four ticks, clear elsewhere);
// "Textures\vlare0.QZT" to
// "vlare4.QZT" are the lens flare's sprites (a glare, rings, a halo and a disc, white on clear);
// "Textures\Particles\Smoke.QZT" is a soft billowing puff, "Dust.QZT" a small bright dot and
// "Glint.QZT" a four-rayed star (the sparkles on a player's screen), all white for the
// particles' colours to tint; "Spark.QZT" is a spark's streak (a hot core across u, fading from
// the head at v = 0 to the end of the trail at v = 1); "Scuff.QZT" is the side ram's dark
// rubber smear that the "Scuffs" decal pool lays on the road.
#pragma once

#include "tools/world_file_writer.h"

#include <string>

// The sky set's folder name, as the demo race's sky-loading object names it.
inline constexpr const char16_t* kDemoSkyName = u"Demo";

bool WriteDemoSkySet(const std::string& dataFolder, std::string& failed);

// A cube texture file of `edge` x `edge` a face (faces +X, -X, +Y, -Y, +Z, -Z, rows from the
// top) whose texels take the colour (A8R8G8B8) that `colourAlong` gives for their direction.
std::vector<uint8_t> CubeTextureFile(uint32_t edge, uint32_t (*colourAlong)(const qzVector3&));

// Where the pond's centre lies (inside the loop, 6.5 above the field, on a low bank: what lies
// more than 5 under the water is left out of its reflection, the field too) and the
// shop's front (the middle of its foot, across the far straight, facing the track).
inline constexpr qzVector3 kDemoPondCentre{-900.0f, 5.5f, 250.0f};
inline constexpr qzVector3 kDemoShopFront{0.0f, 0.0f, 1600.0f};
inline constexpr uint32_t kDemoWaterColour = 0xFF1F5A6Eu;

// Adds the pond (water, "ENTITY qzOcean", "World\Water.QZS"; its surface collides, so that a
// car that falls in meets the water, and so does its low bank, which a boat's probe ray meets
// level with the water) and the shop with its window (a reflecting plane facing
// the track, "ENTITY qzReflectiveObject", "World\Mirror.QZS"), through the demo worlds'
// builder (tools/demo_world_builder.h).
void AddDemoEnvironment(TestWorld& world);

// Adds the marks that ask a level for the landscape round the track (hills beyond the fence,
// "TerrainHeight" 40 and "WaterHeight" -2 as the level's values) and the bushes inside the
// loop ("Terrain\Foliage.QZF", "FoliageRange" 60), whose maps and file tools/demo_terrain.h
// writes. The demo data's track places them (tools/worlds/main.cpp).
void AddDemoLandscape(TestWorld& world);
