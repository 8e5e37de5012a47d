#include "tools/demo_environment.h"

#include "tools/demo_menu_images.h"
#include "tools/demo_world_builder.h"
#include "tools/demo_worlds.h"
#include "tools/sound_writers.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"
#include "world/environment/sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

uint32_t Pack(float r, float g, float b, float a) {
    auto byte = [](float v) {
        return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// The sky round the horizon: v = 0 straight up, 0.5 the horizon, 1 straight down.
qzDemoImage SkyPanorama(uint32_t width, uint32_t height) {
    qzDemoImage image{width, height, {}};
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        const float up = std::clamp(1.0f - 2.0f * v, 0.0f, 1.0f);
        float r = Mix(0.75f, 0.30f, up);
        float g = Mix(0.85f, 0.50f, up);
        float b = Mix(0.95f, 0.85f, up);
        if (v > 0.5f) {
            const float below = std::clamp((v - 0.5f) * 6.0f, 0.0f, 1.0f);
            r = Mix(r, 0.55f, below);
            g = Mix(g, 0.62f, below);
            b = Mix(b, 0.58f, below);
        }
        for (uint32_t x = 0; x < width; ++x) {
            image.pixels[static_cast<size_t>(y) * width + x] = Pack(r, g, b, 1.0f);
        }
    }
    return image;
}

// The sky's colour seen along a direction (y up), as the panorama paints it at that height.
uint32_t SkyColourAlong(const qzVector3& direction) {
    const float length = Vector3Length(direction);
    const float y = length > 0.0f ? direction.y / length : 0.0f;
    const float v = std::acos(std::clamp(y, -1.0f, 1.0f)) / 3.1415927f;
    const float up = std::clamp(1.0f - 2.0f * v, 0.0f, 1.0f);
    float r = Mix(0.75f, 0.30f, up);
    float g = Mix(0.85f, 0.50f, up);
    float b = Mix(0.95f, 0.85f, up);
    if (v > 0.5f) {
        const float below = std::clamp((v - 0.5f) * 6.0f, 0.0f, 1.0f);
        r = Mix(r, 0.55f, below);
        g = Mix(g, 0.62f, below);
        b = Mix(b, 0.58f, below);
    }
    return Pack(r, g, b, 1.0f);
}

// The sky as a cube texture of `edge` texels a face, in the device's face order (+X, -X, +Y,
// -Y, +Z, -Z) with each face's rows from the top: what shiny surfaces reflect when the scene
// is not rendered round them.

qzDemoImage RainStreak() {
    const uint32_t width = 8;
    const uint32_t height = 32;
    qzDemoImage image{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float across = std::fabs((static_cast<float>(x) + 0.5f) / width - 0.5f) * 2.0f;
            image.pixels.push_back(Pack(1.0f, 1.0f, 1.0f, 1.0f - across * across));
        }
    }
    return image;
}

// The crosshair of a character on foot: a thin white ring with four ticks pointing in, clear
// elsewhere.
qzDemoImage Crosshair() {
    const uint32_t size = 32;
    qzDemoImage image{size, size, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) - size * 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) - size * 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const bool ring = std::fabs(r - 12.0f) < 1.0f;
            const bool tick =
                (std::fabs(dx) < 1.0f || std::fabs(dy) < 1.0f) && r > 5.0f && r < 12.0f;
            image.pixels.push_back(Pack(1.0f, 1.0f, 1.0f, ring || tick ? 1.0f : 0.0f));
        }
    }
    return image;
}

// The tyre mark: dark rubber, clear at both edges across U, with the tread's grooves as
// lighter lines along V and a little grain so that long marks do not look printed.
qzDemoImage SkidStreak() {
    const uint32_t width = 32;
    const uint32_t height = 64;
    qzDemoImage image{width, height, {}};
    uint32_t grain = 0x2545F491u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / width;
            const float edge = std::min(u, 1.0f - u) / 0.2f;
            const float soft = edge >= 1.0f ? 1.0f : edge * edge * (3.0f - 2.0f * edge);
            const bool groove = x == 9 || x == 16 || x == 23;
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const float noise = static_cast<float>(grain & 0xFFu) / 255.0f;
            const float alpha = soft * (groove ? 0.45f : 0.8f) * (0.85f + 0.15f * noise);
            const float shade = 0.06f + 0.04f * noise;
            image.pixels.push_back(Pack(shade, shade * 0.95f, shade * 0.9f, alpha));
        }
    }
    return image;
}

// The side ram's scuff: a smear of dark rubber, densest in its middle and fraying at its ends
// along U (the way the tyres were dragged), with streaks along U and a little grain; clear at
// every edge so the decal's square never shows.
qzDemoImage ScuffMark() {
    const uint32_t width = 64;
    const uint32_t height = 32;
    qzDemoImage image{width, height, {}};
    uint32_t grain = 0x6C8E9CF5u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / width * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / height * 2.0f - 1.0f;
            const float r = std::sqrt(u * u * 0.8f + v * v);
            const float body = std::clamp((1.0f - r) * 2.5f, 0.0f, 1.0f);
            const float streak = 0.75f + 0.25f * std::sin(v * 23.0f + 0.6f * std::sin(u * 5.0f));
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const float noise = static_cast<float>(grain & 0xFFu) / 255.0f;
            const float alpha = body * body * (3.0f - 2.0f * body) * streak * (0.8f + 0.2f * noise);
            const float shade = 0.05f + 0.05f * noise;
            image.pixels.push_back(Pack(shade, shade * 0.95f, shade * 0.9f, 0.85f * alpha));
        }
    }
    return image;
}

// A soft puff of smoke: a round, cloudy blob, white (the particle's colour tints it) with an
// alpha that falls off smoothly to the edge and a little billowing so that puffs do not look
// like discs.
qzDemoImage SmokePuff() {
    const uint32_t size = 64;
    qzDemoImage image{size, size, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            const float billow = 0.08f * std::sin(angle * 5.0f + 1.3f) +
                                 0.05f * std::sin(angle * 9.0f + r * 6.0f) +
                                 0.04f * std::sin((dx + dy) * 11.0f);
            const float edge = std::clamp(1.0f - r + billow, 0.0f, 1.0f);
            const float alpha = edge * edge * (3.0f - 2.0f * edge) * 0.85f;
            const float shade = 0.82f + 0.18f * (1.0f - r) + 0.6f * billow;
            image.pixels.push_back(Pack(shade, shade, shade, alpha));
        }
    }
    return image;
}

// A small bright dot for sparks and dust: a hot core and a short soft glow.
qzDemoImage DustDot() {
    const uint32_t size = 16;
    qzDemoImage image{size, size, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float core = std::clamp((0.45f - r) * 5.0f, 0.0f, 1.0f);
            const float glow = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 2.0f);
            image.pixels.push_back(Pack(1.0f, 1.0f, 1.0f, std::max(core, glow * 0.6f)));
        }
    }
    return image;
}

// A spark's streak: u runs across the ribbon (a hot white core, soft glowing edges), v from the
// spark's head (v = 0, brightest) to the end of its trail (v = 1, gone).
qzDemoImage SparkStreak() {
    const uint32_t width = 16;
    const uint32_t height = 32;
    qzDemoImage image{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float across = std::fabs((static_cast<float>(x) + 0.5f) / width * 2.0f - 1.0f);
            const float along = (static_cast<float>(y) + 0.5f) / height;
            const float core = std::clamp((0.35f - across) * 4.0f, 0.0f, 1.0f);
            const float glow = std::pow(std::clamp(1.0f - across, 0.0f, 1.0f), 2.0f);
            const float tail = std::pow(1.0f - along, 1.5f);
            const float white = 0.75f + 0.25f * core;
            image.pixels.push_back(Pack(1.0f, white, white, std::max(core, glow * 0.7f) * tail));
        }
    }
    return image;
}

// A glint for the screen's sparkles: a bright core with four long rays along the axes and four
// short ones between them, white for the particles' colours to tint.
qzDemoImage GlintStar() {
    const uint32_t size = 64;
    qzDemoImage image{size, size, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float fade = std::clamp(1.0f - r, 0.0f, 1.0f);
            const float core = std::pow(std::clamp(1.0f - r * 3.0f, 0.0f, 1.0f), 1.5f);
            const float along = std::exp(-std::min(std::fabs(dx), std::fabs(dy)) * 28.0f);
            const float u = (dx + dy) * 0.70710678f;
            const float v = (dx - dy) * 0.70710678f;
            const float between = std::exp(-std::min(std::fabs(u), std::fabs(v)) * 36.0f);
            const float rays = along * fade * fade + 0.5f * between * std::pow(fade, 4.0f);
            const float a = std::clamp(std::max(core, rays), 0.0f, 1.0f);
            image.pixels.push_back(Pack(1.0f, 1.0f, 1.0f, a));
        }
    }
    return image;
}

// The lens flare's sprites, white on transparent (the flare adds them): 0 the sun's soft glare,
// 1 and 3 small rings, 2 a faint halo, 4 a tinted disc.
qzDemoImage FlareSprite(int32_t kind) {
    const uint32_t size = kind == 0 ? 64 : 32;
    qzDemoImage image{size, size, {}};
    const float tints[5][3] = {{1.0f, 0.96f, 0.85f},
                               {0.85f, 0.95f, 1.0f},
                               {1.0f, 0.9f, 0.75f},
                               {0.8f, 1.0f, 0.85f},
                               {1.0f, 0.8f, 0.6f}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = 0.0f;
            switch (kind) {
                case 0:
                    a = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 2.5f);
                    break;
                case 2:
                    a = 0.5f * std::clamp(1.0f - std::fabs(r - 0.8f) * 6.0f, 0.0f, 1.0f);
                    break;
                case 4:
                    a = 0.6f * std::clamp((1.0f - r) * 8.0f, 0.0f, 1.0f);
                    break;
                default:
                    a = std::clamp(1.0f - std::fabs(r - 0.6f) * 8.0f, 0.0f, 1.0f);
                    break;
            }
            image.pixels.push_back(Pack(tints[kind][0], tints[kind][1], tints[kind][2], a));
        }
    }
    return image;
}

}  // namespace

std::vector<uint8_t> CubeTextureFile(uint32_t edge, uint32_t (*colourAlong)(const qzVector3&)) {
    qzTextureFile file;
    file.version = 0;
    qzTextureFileFrame frame;
    frame.desc = {kTextureA8R8G8B8, kTextureKindCube, edge, edge, edge, edge, 1};
    for (int32_t face = 0; face < 6; ++face) {
        std::vector<uint8_t> bytes;
        for (uint32_t y = 0; y < edge; ++y) {
            for (uint32_t x = 0; x < edge; ++x) {
                const float s =
                    (static_cast<float>(x) + 0.5f) / static_cast<float>(edge) * 2.0f - 1.0f;
                const float t =
                    (static_cast<float>(y) + 0.5f) / static_cast<float>(edge) * 2.0f - 1.0f;
                const qzVector3 directions[6] = {{1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
                                                 {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f}};
                const uint32_t word = colourAlong(directions[face]);
                for (int shift = 0; shift < 32; shift += 8) {
                    bytes.push_back(static_cast<uint8_t>(word >> shift));
                }
            }
        }
        frame.images.push_back(std::move(bytes));
    }
    file.frames = {frame};
    std::vector<uint8_t> bytes = WriteTextureFile(file);
    StoreTextureFileCrc(bytes);
    return bytes;
}

bool WriteDemoSkySet(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data(dataFolder);
    const std::filesystem::path sky = data / "Skies" / "Demo";
    std::error_code error;
    std::filesystem::create_directories(sky, error);
    std::filesystem::create_directories(data / "Textures" / "Particles", error);
    const std::vector<uint8_t> panorama = TextureFileFromImage(SkyPanorama(64, 32));
    // Towards the sun of the track's light.
    const qzVector3 sun = DemoTrackSunShines() * -1.0f;
    const struct {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    } files[] = {
        {sky / "Reflection.QZT", CubeTextureFile(32, SkyColourAlong)},
        {sky / "WaterReflection.QZT", panorama},
        // The client world's shiny texture, which it hands the effects as "Tex1".
        {data / "Shiny.QZT", panorama},
        {sky / "Flare.ZRW", EncodeFlareFile(sun)},
        {data / "Textures" / "Rain.QZT", TextureFileFromImage(RainStreak())},
        {data / "Textures" / "Skid.QZT", TextureFileFromImage(SkidStreak())},
        {data / "Textures" / "Cross.QZT", TextureFileFromImage(Crosshair())},
        {data / "Textures" / "Particles" / "Smoke.QZT", TextureFileFromImage(SmokePuff())},
        {data / "Textures" / "Particles" / "Dust.QZT", TextureFileFromImage(DustDot())},
        {data / "Textures" / "Particles" / "Glint.QZT", TextureFileFromImage(GlintStar())},
        {data / "Textures" / "Particles" / "Spark.QZT", TextureFileFromImage(SparkStreak())},
        {data / "Textures" / "Particles" / "Scuff.QZT", TextureFileFromImage(ScuffMark())}};
    for (const auto& file : files) {
        if (!WriteFileBytes(file.path.string(), file.bytes)) {
            failed = file.path.string();
            return false;
        }
    }
    for (int32_t kind = 0; kind < 5; ++kind) {
        const std::filesystem::path path =
            data / "Textures" / ("vlare" + std::to_string(kind) + ".QZT");
        if (!WriteFileBytes(path.string(), TextureFileFromImage(FlareSprite(kind)))) {
            failed = path.string();
            return false;
        }
    }
    return true;
}

namespace {

// Corners in order round the quad, with the normal given (the faces are drawn from both sides).
void Quad(demo_world::Piece& piece, const qzVector3& a, const qzVector3& b, const qzVector3& c,
          const qzVector3& d, const qzVector3& normal, uint32_t colour) {
    const uint32_t first = static_cast<uint32_t>(piece.vertices.size());
    for (const qzVector3& p : {a, b, c, d}) {
        piece.vertices.push_back({p, normal, colour});
    }
    piece.indices.insert(piece.indices.end(),
                         {first, first + 1, first + 2, first, first + 2, first + 3});
}

// An axis-aligned box with its faces out.
void Box(demo_world::Piece& piece, const qzVector3& n, const qzVector3& x, uint32_t colour) {
    Quad(piece, {n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, {0, 0, -1},
         colour);
    Quad(piece, {n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 0, 1},
         colour);
    Quad(piece, {n.x, n.y, n.z}, {n.x, n.y, x.z}, {n.x, x.y, x.z}, {n.x, x.y, n.z}, {-1, 0, 0},
         colour);
    Quad(piece, {x.x, n.y, n.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {x.x, x.y, n.z}, {1, 0, 0},
         colour);
    Quad(piece, {n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 1, 0},
         colour);
}

constexpr qzVector3 kUpward{0.0f, 1.0f, 0.0f};

}  // namespace

void AddDemoEnvironment(TestWorld& world) {
    demo_world::WorldBuilder builder;
    builder.world = std::move(world);
    // The pond: a round pool on the grass inside the loop, a little above the field.
    demo_world::Piece pond;
    const int sides = 24;
    const float radiusX = 520.0f;
    const float radiusZ = 320.0f;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / sides;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / sides;
        const qzVector3 p0{radiusX * std::cos(a0), 0.0f, radiusZ * std::sin(a0)};
        const qzVector3 p1{radiusX * std::cos(a1), 0.0f, radiusZ * std::sin(a1)};
        Quad(pond, {0.0f, 0.0f, 0.0f}, p0, p1, {0.0f, 0.0f, 0.0f}, kUpward, kDemoWaterColour);
        // The surface collides, so that what falls in meets the water (which holds nothing up).
        pond.collision.push_back({qzVector3{0.0f, 0.0f, 0.0f}, p0, p1});
    }
    builder.Add("Pond", "ENTITY qzOcean\r\n", pond, builder.Material("World\\Water.QZS", "Water0"),
                kDemoPondCentre);
    // Its bank: a ring of sandy earth sloping from the water's edge down to the field.
    demo_world::Piece bank;
    const float drop = -1.0f - kDemoPondCentre.y;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / sides;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / sides;
        auto at = [&](float angle, float scale, float height) {
            return qzVector3{scale * radiusX * std::cos(angle), height,
                             scale * radiusZ * std::sin(angle)};
        };
        const qzVector3 corners[4] = {at(a0, 0.98f, 0.2f), at(a1, 0.98f, 0.2f), at(a1, 1.15f, drop),
                                      at(a0, 1.15f, drop)};
        Quad(bank, corners[0], corners[1], corners[2], corners[3], kUpward, 0xFF8C7B57u);
        // The bank collides too: cars climb it, and a boat's probe finds the shore in it.
        bank.collision.push_back({corners[0], corners[1], corners[2]});
        bank.collision.push_back({corners[0], corners[2], corners[3]});
    }
    builder.Add("PondBank", "", bank, builder.Material("World\\Track.QZS", "Default"),
                kDemoPondCentre);

    // The shop across the far straight: a low brick-red block with a white fascia, its big
    // window facing the track.
    demo_world::Piece shop;
    Box(shop, {-320.0f, -1.0f, 0.0f}, {320.0f, 260.0f, 220.0f}, 0xFFA0523Cu);
    Box(shop, {-330.0f, 260.0f, -10.0f}, {330.0f, 290.0f, 230.0f}, 0xFFEDEDE6u);
    builder.Add("Shop", "", shop, builder.Material("World\\Track.QZS", "Default"), kDemoShopFront);
    demo_world::Piece window;
    Quad(window, {-220.0f, 30.0f, 0.0f}, {220.0f, 30.0f, 0.0f}, {220.0f, 220.0f, 0.0f},
         {-220.0f, 220.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0xFFB8C8D0u);
    builder.Add("ShopWindow", "ENTITY qzReflectiveObject\r\nPlaneX 0\r\nPlaneY 0\r\nPlaneZ -1\r\n",
                window, builder.Material("World\\Mirror.QZS", "Default"),
                kDemoShopFront - qzVector3{0.0f, 0.0f, 2.0f});
    world = std::move(builder.world);
}

void AddDemoLandscape(TestWorld& world) {
    // Marks without a mesh: the objects only ask the level for the landscape and the bushes.
    world.groups.push_back(qzWorldMeshGroup{});
    const uint32_t none = static_cast<uint32_t>(world.groups.size() - 1);
    const struct {
        const char* name;
        const char* properties;
    } marks[] = {
        {"Landscape", "ENTITY qzFastTerrain\r\nTerrainHeight 40\r\nWaterHeight -2\r\n"},
        {"Bushes",
         "ENTITY qzFastFoliage\r\nFoliageFile Terrain\\Foliage.QZF\r\nFoliageRange 60\r\n"},
    };
    for (const auto& mark : marks) {
        TestPlacedObject object;
        object.name = mark.name;
        object.properties = mark.properties;
        object.meshGroup = none;
        object.firstSlot = static_cast<uint32_t>(world.corners.size() / 3);
        world.objects.push_back(std::move(object));
    }
}
