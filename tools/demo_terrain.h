// The demo track's landscape: the maps of the folder "Terrain" that the terrain's effects read.
//
//     WriteDemoTerrain("data", failed);   // data/Terrain
//
// "Terrain.DDS" (256 x 256, 32-bit, with its mip levels) tints the ground in its colour and
// holds the height in its alpha: the maps cover 16,384 units round the origin; the track's field
// lies flat and low (hidden under the track's own ground), green hills rise beyond it on every
// side and fall again to a lake near the edge of the maps. "TerrainNormals.QZT" holds the ground's
// normals (biased into 0 to 1), "TerrainSelect.QZT" the weights of the four ground layers (grass,
// rock, earth, sand in red, green, blue, alpha), "Diffuse0-3.QZT" the layers' small tiles and
// "Normal0-3.QZT" their flat normals; "Foliage.QZF" the foliage (`DemoFoliage`). The heights are
// drawn for "TerrainHeight" 40 (640 units for the full height).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The height of the landscape, in world units, at (x, z), for "TerrainHeight" 40.
float DemoTerrainHeight(float x, float z);
// An uncompressed 32-bit DDS file from A8R8G8B8 words, top row first, with every smaller level
// down to 1 x 1 (each texel the rounded mean of four of the level above).
std::vector<uint8_t> DdsFileFromPixels(uint32_t width, uint32_t height,
                                       const std::vector<uint32_t>& pixels);

bool WriteDemoTerrain(const std::string& dataFolder, std::string& failed);

// The demo track's foliage ("Terrain\Foliage.QZF", drawn with "qzFoliage.QZS"): one layer of
// bushes in three variants (small, large, flowering) on a patch of the field inside the loop,
// between the pond and the far bend; the density is the low three bits of a cell's word.
struct qzFoliageFile;
qzFoliageFile DemoFoliage();
// Where the patch lies: its corners at the smallest and largest x and z.
inline constexpr float kDemoFoliageMinX = 1200.0f;
inline constexpr float kDemoFoliageMaxX = 2000.0f;
inline constexpr float kDemoFoliageMinZ = 150.0f;
inline constexpr float kDemoFoliageMaxZ = 650.0f;
