/*
 * Draws the landscape from fixed formulas and seeds, with no state kept between calls, so a rerun
 * draws the same maps. WriteDemoTerrain samples DemoTerrainHeight once per texel into a height
 * grid, then derives normals, layer weights, tint and stored height from that grid. Pack turns the
 * results into 0xAARRGGBB words, the pixel format that the image helpers share.
 * MipmappedTextureFile and DdsFileFromPixels turn such words into file bytes with mip chains, and
 * DemoFoliage builds the bushes and the cells they grow in. Writing starts only once the maps and
 * the ground tiles are complete in memory.
 */
#include "tools/demo_terrain.h"

#include "foundation/math/vector3.h"
#include "tools/demo_menu_images.h"
#include "tools/sound_writers.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"
#include "world/environment/foliage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace {

// One texel covers 16384 / 256 = 64 world units.
constexpr uint32_t kMapSize = 256;
constexpr float kMapExtent = 16384.0f;  // the maps' width in world units
constexpr float kFullHeight = 640.0f;   // 16 x "TerrainHeight" 40
// With kFullHeight this fixes the storable range: alpha 0 is -0.0625 x 640 = -40, the height of
// the field, and alpha 1 is 600.
constexpr float kZeroLevel = 0.0625f;   // the map height at world height 0
// The track's field (and a margin), where the ground stays under the track's own.
constexpr float kFieldHalfX = 4800.0f;
constexpr float kFieldHalfZ = 3000.0f;

// The cast truncates, so adding 0.5 rounds to the nearest step: 0.5 gives 128. The clamp matters
// to callers, which pass tints above 1 and lake heights below 0.
uint32_t Byte(float v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t Pack(float r, float g, float b, float a) {
    return (Byte(a) << 24) | (Byte(r) << 16) | (Byte(g) << 8) | Byte(b);
}

// A repeatable speckle in [0, 1) for a texel.
float Speckle(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the hash gives the same value on every platform.
    // Only its low 16 bits are kept, which holds the result below 1.
    uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65536.0f;
}

// The edges may be given in falling order, which the sand and steepness weights rely on:
// SmoothStep(0.75, 0.55, 0.65) has t = -0.1 / -0.2 = 0.5 and returns 0.5. Equal edges would divide
// by zero.
float SmoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// World position of a texel's centre.
float TexelCentre(uint32_t i) {
    // Texel 0 lies at -8160 and texel 255 at 8160, half a texel inside the maps' edges.
    return ((static_cast<float>(i) + 0.5f) / kMapSize - 0.5f) * kMapExtent;
}

// One factor scales all three channels, so the speckle changes brightness and not hue. A variation
// of 0.35 gives factors from 0.825 to 1.175. Neighbouring texels are unrelated, so the tile
// repeats without a visible seam.
qzDemoImage Tile(float r, float g, float b, float variation, uint32_t seed) {
    const uint32_t size = 32;
    qzDemoImage image{size, size, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float k = 1.0f + variation * (Speckle(x, y, seed) - 0.5f);
            image.pixels.push_back(Pack(r * k, g * k, b * k, 1.0f));
        }
    }
    return image;
}

// A texture file of the image with its whole mip chain (each level the mean of four texels of
// the one above), so that a tile repeated into the distance blurs instead of shimmering.
std::vector<uint8_t> MipmappedTextureFile(const qzDemoImage& image) {
    qzTextureFile file;
    file.version = 0;
    qzTextureFileFrame frame;
    std::vector<uint32_t> level = image.pixels;
    uint32_t width = image.width;
    uint32_t height = image.height;
    uint32_t levels = 0;
    // Levels are appended largest first, and the test comes after the append so that the 1 x 1
    // level is included: 32 x 32 gives 6 levels, 256 x 256 gives 9. The image needs sides of at
    // least 1 and width x height pixels.
    while (true) {
        std::vector<uint8_t> bytes;
        for (uint32_t word : level) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(word >> shift));
            }
        }
        frame.images.push_back(std::move(bytes));
        ++levels;
        if (width == 1 && height == 1) {
            break;
        }
        const uint32_t nextWidth = std::max(width / 2, 1u);
        const uint32_t nextHeight = std::max(height / 2, 1u);
        std::vector<uint32_t> next(static_cast<size_t>(nextWidth) * nextHeight);
        for (uint32_t y = 0; y < nextHeight; ++y) {
            for (uint32_t x = 0; x < nextWidth; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t k = 0; k < 4; ++k) {
                    // The clamp acts when a side has already shrunk to 1: the same row or column
                    // is then read twice, so the mean still has four terms.
                    const uint32_t sx = std::min(2 * x + (k & 1), width - 1);
                    const uint32_t sy = std::min(2 * y + (k >> 1), height - 1);
                    const uint32_t word = level[static_cast<size_t>(sy) * width + sx];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += (word >> (8 * c)) & 0xFF;
                    }
                }
                uint32_t word = 0;
                for (int c = 0; c < 4; ++c) {
                    // Channels are averaged apart so that no carry leaks into the next one. The 2
                    // rounds to nearest: a sum of 10 gives 3, where plain division would give 2.
                    word |= ((sum[c] + 2) / 4) << (8 * c);
                }
                next[static_cast<size_t>(y) * nextWidth + x] = word;
            }
        }
        level = std::move(next);
        width = nextWidth;
        height = nextHeight;
    }
    // The size comes from the image, because width and height have been halved down to 1 by now.
    frame.desc = {kTextureA8R8G8B8, 0,     image.width, image.height, image.width,
                  image.height,     levels};
    file.frames = {frame};
    std::vector<uint8_t> bytes = WriteTextureFile(file);
    // Works on the encoded bytes, so it has to follow WriteTextureFile, and later changes to them
    // would leave the stored value stale.
    StoreTextureFileCrc(bytes);
    return bytes;
}

// The colour is the vector (0, 0, 1) biased into 0 to 1, so up is in blue here, whereas the
// ground's own normal map holds up in green.
qzDemoImage FlatNormals() {
    qzDemoImage image{4, 4, {}};
    image.pixels.assign(16, Pack(0.5f, 0.5f, 1.0f, 1.0f));
    return image;
}

// An octahedron round the origin, squashed to `height`, one colour below and one on top.
void Bush(qzFoliageLayerData& layer, float radius, float height, uint32_t colour,
          uint32_t topColour) {
    const qzVector3 top{0.0f, height, 0.0f};
    const qzVector3 bottom{0.0f, -0.4f * height, 0.0f};
    const qzVector3 ring[4] = {
        {radius, 0.0f, 0.0f}, {0.0f, 0.0f, radius}, {-radius, 0.0f, 0.0f}, {0.0f, 0.0f, -radius}};
    const int32_t firstIndex = static_cast<int32_t>(layer.indices.size());
    // A vertex is 28 bytes: six floats of position and normal, then four bytes of colour. The
    // divisions by 28 in this function depend on that layout.
    const int32_t firstVertex = static_cast<int32_t>(layer.vertices.size() / 28);
    // Corners are not shared between triangles, so each face keeps its own flat normal. Indices
    // count from the start of the layer, not of the bush, and are 16 bits wide, which limits a
    // layer to 65536 vertices; a bush takes 24.
    auto vertex = [&](const qzVector3& p, const qzVector3& n, uint32_t c) {
        const float floats[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
        const auto* bytes = reinterpret_cast<const uint8_t*>(floats);
        layer.vertices.insert(layer.vertices.end(), bytes, bytes + sizeof(floats));
        for (int b = 0; b < 4; ++b) {
            layer.vertices.push_back(static_cast<uint8_t>(c >> (8 * b)));
        }
        layer.indices.push_back(static_cast<uint16_t>(layer.vertices.size() / 28 - 1));
    };
    for (int k = 0; k < 4; ++k) {
        const qzVector3& a = ring[k];
        const qzVector3& b = ring[(k + 1) % 4];
        for (const qzVector3& apex : {top, bottom}) {
            qzVector3 n = Vector3Cross(b - a, apex - a);
            // A face's normal must lean to the same side as its apex, up for the top half and down
            // for the lower. Checking y is enough, since its size is radius squared and so not
            // zero for a real bush.
            if (n.y * apex.y < 0.0f) {
                n = -n;
            }
            Vector3Normalize(n);
            const uint32_t c = apex.y > 0.0f ? topColour : colour;
            vertex(a, n, colour);
            vertex(b, n, colour);
            vertex(apex, n, c);
        }
    }
    // Records the ranges this call appended, as start and count of indices, then of vertices. The
    // second bush of a layer gets 24, 24, 24, 24.
    layer.variants.push_back({firstIndex, static_cast<int32_t>(layer.indices.size()) - firstIndex,
                              firstVertex,
                              static_cast<int32_t>(layer.vertices.size() / 28) - firstVertex});
}

}  // namespace

qzFoliageFile DemoFoliage() {
    qzFoliageFile file;
    qzFoliageLayerData layer;
    layer.mask = 0x0007;
    layer.shift = 0;
    layer.multiplier = 1;
    layer.seed = 1234;
    layer.shader = "qzFoliage.QZS";
    // The order of these calls sets the order of the layer's variants.
    Bush(layer, 18.0f, 16.0f, 0xFF3E7A2Eu, 0xFF5C9A3Cu);
    Bush(layer, 30.0f, 26.0f, 0xFF2F6426u, 0xFF467F34u);
    Bush(layer, 20.0f, 18.0f, 0xFF3E7A2Eu, 0xFFE8C840u);
    file.layers.push_back(std::move(layer));
    // Cells are 16 units wide and the casts round down, so the patch spans columns 75 to 125 and
    // rows 9 to 40. The bounds must not be negative, as they are cast to unsigned.
    const uint32_t firstColumn = static_cast<uint32_t>(kDemoFoliageMinX / 16.0f);
    const uint32_t lastColumn = static_cast<uint32_t>(kDemoFoliageMaxX / 16.0f);
    for (uint32_t row = static_cast<uint32_t>(kDemoFoliageMinZ / 16.0f);
         row <= static_cast<uint32_t>(kDemoFoliageMaxZ / 16.0f); ++row) {
        std::vector<uint16_t> words;
        for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
            // One cell in three grows a bush, more of them towards the patch's middle.
            const float s = Speckle(column, row, 11);
            // The word is 2 for s below 0.1, 1 from there up to 0.33 and 0 otherwise, with the
            // same odds wherever the cell lies in the patch.
            words.push_back(s < 0.33f ? static_cast<uint16_t>(1 + (s < 0.1f ? 1 : 0)) : 0);
        }
        // One run per row, keyed by its first cell in a grid of 2048 cells a row: row 9 starts at
        // 9 x 2048 + 75 = 18507. Bare cells stay in the run as zeros, since position alone tells
        // which cell a word belongs to.
        file.runs.emplace_back(row * 2048 + firstColumn, std::move(words));
    }
    return file;
}

// Blends three zones without a step: the flat field at -40, hills by distance from the field, and
// a lake bed at -100 by distance from the centre. Both blends start at 0, so the ground leaves the
// field at exactly -40.
float DemoTerrainHeight(float x, float z) {
    // How far outside the field the point lies.
    const float dx = std::max(std::fabs(x) - kFieldHalfX, 0.0f);
    const float dz = std::max(std::fabs(z) - kFieldHalfZ, 0.0f);
    const float outside = std::sqrt(dx * dx + dz * dz);
    if (outside <= 0.0f) {
        return -40.0f;
    }
    // Ranges from 0.3 to 1, so full hills stand between 168 and 560 and stay under the 600 that
    // the alpha can hold.
    const float rolling = 0.65f + 0.35f * std::sin(x / 900.0f + 1.3f) * std::cos(z / 700.0f);
    const float hills = 560.0f * SmoothStep(0.0f, 1400.0f, outside) * rolling;
    // Towards the maps' edge the hills fall to a lake.
    const float edge = std::max(std::fabs(x), std::fabs(z));
    // The larger of the two distances makes the shore follow a square, parallel to the maps'
    // edges. The bed is reached at 7400, inside the edge at 8192.
    const float lake = SmoothStep(6200.0f, 7400.0f, edge);
    // The 40 added over the first 200 units cancels the base of -40, so beyond 1400 units the
    // height is simply 560 x rolling until the lake begins.
    return -40.0f + (hills + 40.0f * SmoothStep(0.0f, 200.0f, outside)) * (1.0f - lake) -
           60.0f * lake;
}

// Both sides must be at least 1 and pixels must hold width x height words; neither is checked.
std::vector<uint8_t> DdsFileFromPixels(uint32_t width, uint32_t height,
                                       const std::vector<uint32_t>& pixels) {
    // Every level below the first, down to 1 x 1, each texel the rounded mean of four.
    std::vector<std::vector<uint32_t>> levels{pixels};
    std::vector<std::pair<uint32_t, uint32_t>> sizes{{width, height}};
    while (sizes.back().first > 1 || sizes.back().second > 1) {
        const auto [w, h] = sizes.back();
        const uint32_t nw = std::max(1u, w / 2);
        const uint32_t nh = std::max(1u, h / 2);
        // A reference into levels, valid only until the push_back at the end of this pass, which
        // may move the vectors. The width and height above are copies for the same reason.
        const std::vector<uint32_t>& above = levels.back();
        std::vector<uint32_t> next(static_cast<size_t>(nw) * nh);
        for (uint32_t y = 0; y < nh; ++y) {
            for (uint32_t x = 0; x < nw; ++x) {
                const uint32_t x1 = std::min(2 * x + 1, w - 1);
                const uint32_t y1 = std::min(2 * y + 1, h - 1);
                const uint32_t four[4] = {above[2 * y * w + 2 * x], above[2 * y * w + x1],
                                          above[y1 * w + 2 * x], above[y1 * w + x1]};
                uint32_t texel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Starting at 2 makes the division by 4 round to nearest.
                    uint32_t sum = 2;
                    for (uint32_t t : four) {
                        sum += (t >> shift) & 0xFFu;
                    }
                    texel |= (sum / 4) << shift;
                }
                next[static_cast<size_t>(y) * nw + x] = texel;
            }
        }
        levels.push_back(std::move(next));
        sizes.push_back({nw, nh});
    }

    // Four bytes of signature and a header of 124; fields not set below stay 0. The levels follow
    // directly, largest first and without padding, so a 256 x 256 map takes 128 + 4 x 87381 bytes.
    std::vector<uint8_t> bytes(128, 0);
    auto put = [&](size_t offset, uint32_t value) {
        for (int b = 0; b < 4; ++b) {
            bytes[offset + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    };
    put(0, 0x20534444u);  // "DDS "
    put(4, 124);
    put(8, 0x2100F);  // caps, height, width, pitch, pixel format, mip count
    put(12, height);
    put(16, width);
    put(20, width * 4);
    // The count includes the full-size level.
    put(28, static_cast<uint32_t>(levels.size()));
    put(76, 32);
    put(80, 0x41);  // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    // The four masks describe the word that Pack builds and must change together with it.
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x401008);  // a texture with mip levels
    for (const std::vector<uint32_t>& level : levels) {
        for (uint32_t pixel : level) {
            for (int b = 0; b < 4; ++b) {
                bytes.push_back(static_cast<uint8_t>(pixel >> (8 * b)));
            }
        }
    }
    return bytes;
}

// Returns false at the first file that cannot be written and puts its path in failed; files
// written before it stay on disk. On success failed is left untouched.
bool WriteDemoTerrain(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Terrain";
    std::error_code error;
    // This form reports through error instead of throwing, and an existing folder is no failure.
    // The code is not examined: trouble shows up in the writes below.
    std::filesystem::create_directories(folder, error);

    // The whole grid is filled first, because a texel's slope needs the heights on all four sides
    // of it.
    std::vector<float> heights(kMapSize * kMapSize);
    for (uint32_t row = 0; row < kMapSize; ++row) {
        for (uint32_t column = 0; column < kMapSize; ++column) {
            heights[row * kMapSize + column] =
                DemoTerrainHeight(TexelCentre(column), TexelCentre(row));
        }
    }
    // Takes signed positions so that column - 1 at the border is -1 and clamps to 0, rather than
    // wrapping to a huge value.
    auto at = [&](int32_t column, int32_t row) {
        column = std::clamp(column, 0, static_cast<int32_t>(kMapSize) - 1);
        row = std::clamp(row, 0, static_cast<int32_t>(kMapSize) - 1);
        return heights[static_cast<size_t>(row) * kMapSize + static_cast<size_t>(column)];
    };
    const float texel = kMapExtent / kMapSize;
    qzDemoImage normals{kMapSize, kMapSize, {}};
    qzDemoImage select{kMapSize, kMapSize, {}};
    std::vector<uint32_t> colour;
    for (uint32_t row = 0; row < kMapSize; ++row) {
        for (uint32_t column = 0; column < kMapSize; ++column) {
            const int32_t c = static_cast<int32_t>(column);
            const int32_t r = static_cast<int32_t>(row);
            const float h = at(c, r);
            // The map's rows run along z, its columns along x.
            const float sx = (at(c + 1, r) - at(c - 1, r)) / (2.0f * texel);
            const float sz = (at(c, r + 1) - at(c, r - 1)) / (2.0f * texel);
            // The normal is (-sx, 1, -sz) scaled to length 1. A rise of 64 units over the 128
            // between neighbours is a slope of 0.5, which gives ny = 1 / 1.118 = 0.894.
            const float length = std::sqrt(sx * sx + 1.0f + sz * sz);
            const float nx = -sx / length;
            const float ny = 1.0f / length;
            const float nz = -sz / length;
            normals.pixels.push_back(
                Pack(0.5f + 0.5f * nx, 0.5f + 0.5f * ny, 0.5f + 0.5f * nz, 1.0f));
            // Rock starts where ny drops below 0.75, a slope of about 41 degrees, and is full at
            // 0.55, about 57 degrees.
            const float steep = SmoothStep(0.75f, 0.55f, ny);
            // Low ground turns to sand: none at -10, all at -45. The field at -40 gets about 0.94.
            const float sand = SmoothStep(-10.0f, -45.0f, h);
            const float high = SmoothStep(300.0f, 520.0f, h);
            // Sand claims its share first, then rock, then earth, and grass takes the rest. Flat
            // ground at height 410 has high = 0.5, so rock is 0.35, earth at most 0.16 and grass
            // at least 0.48.
            const float rock = std::max(steep, high * 0.7f) * (1.0f - sand);
            const float earth = 0.25f * Speckle(column, row, 7) * (1.0f - sand) * (1.0f - rock);
            // Where sand meets bare rock the other three can add up to slightly more than 1, so
            // the rest is held at 0.
            const float grass = std::max(0.0f, 1.0f - rock - earth - sand);
            select.pixels.push_back(Pack(grass, rock, earth, sand));
            // The integer division gives each block of 4 x 4 texels one tint, in patches 256 units
            // wide. Tints run from 0.9 to 1.1, and Byte cuts off what exceeds 1.
            const float tint = 0.9f + 0.2f * Speckle(column / 4, row / 4, 3);
            // Height 0 is stored as 16 and the highest hills, 560, as 239; a step is about 2.5
            // units. Anything under -40, such as the lake bed, is stored as 0.
            const float alpha = h / kFullHeight + kZeroLevel;
            colour.push_back(Pack(tint, tint, tint * 0.95f, alpha));
        }
    }
    // The Diffuse tiles are numbered in the order of the weights packed into the select map:
    // grass, rock, earth, sand. Their seeds differ so that the layers do not share one speckle
    // pattern.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"Terrain.DDS", DdsFileFromPixels(kMapSize, kMapSize, colour)},
        {"TerrainNormals.QZT", MipmappedTextureFile(normals)},
        {"TerrainSelect.QZT", MipmappedTextureFile(select)},
        {"Diffuse0.QZT", MipmappedTextureFile(Tile(0.36f, 0.58f, 0.27f, 0.35f, 1))},
        {"Diffuse1.QZT", MipmappedTextureFile(Tile(0.55f, 0.53f, 0.50f, 0.45f, 2))},
        {"Diffuse2.QZT", MipmappedTextureFile(Tile(0.50f, 0.40f, 0.28f, 0.40f, 3))},
        {"Diffuse3.QZT", MipmappedTextureFile(Tile(0.80f, 0.74f, 0.56f, 0.25f, 4))},
    };
    for (const auto& file : files) {
        const std::filesystem::path path = folder / file.name;
        if (!WriteFileBytes(path.string(), file.bytes)) {
            failed = path.string();
            return false;
        }
    }
    if (!WriteFileBytes((folder / "Foliage.QZF").string(), EncodeFoliageFile(DemoFoliage()))) {
        failed = (folder / "Foliage.QZF").string();
        return false;
    }
    // All four layers get the same flat picture; only the number in the name changes.
    for (int n = 0; n < 4; ++n) {
        const std::filesystem::path path = folder / ("Normal" + std::to_string(n) + ".QZT");
        if (!WriteFileBytes(path.string(), TextureFileFromImage(FlatNormals()))) {
            failed = path.string();
            return false;
        }
    }
    return true;
}
