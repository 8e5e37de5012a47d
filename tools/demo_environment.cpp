#include "tools/demo_environment.h"

#include "tools/demo_menu_images.h"
#include "tools/sound_writers.h"
#include "world/environment/sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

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

}  // namespace

bool WriteDemoSkySet(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data(dataFolder);
    const std::filesystem::path sky = data / "Skies" / "Demo";
    std::error_code error;
    std::filesystem::create_directories(sky, error);
    std::filesystem::create_directories(data / "Textures", error);
    const std::vector<uint8_t> panorama = TextureFileFromImage(SkyPanorama(64, 32));
    // Towards the sun of the track's light, which shines down from the south-west.
    const qzVector3 sun = Vector3Normalized({-0.45f, 0.8f, -0.4f});
    const struct {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    } files[] = {{sky / "Reflection.QZT", panorama},
                 {sky / "WaterReflection.QZT", panorama},
                 {sky / "Flare.ZRW", EncodeFlareFile(sun)},
                 {data / "Textures" / "Rain.QZT", TextureFileFromImage(RainStreak())}};
    for (const auto& file : files) {
        if (!WriteFileBytes(file.path.string(), file.bytes)) {
            failed = file.path.string();
            return false;
        }
    }
    return true;
}

namespace {

struct EnvironmentVertex {
    qzVector3 position;
    qzVector3 normal;
    uint32_t colour = 0;
};

// One placed object of the track's world file: its triangles in its own frame, one material.
struct EnvironmentPiece {
    std::vector<EnvironmentVertex> vertices;
    std::vector<uint32_t> indices;

    // Corners in order round the quad, facing `normal`.
    void Quad(const qzVector3& a, const qzVector3& b, const qzVector3& c, const qzVector3& d,
              const qzVector3& normal, uint32_t colour) {
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        for (const qzVector3& p : {a, b, c, d}) {
            vertices.push_back({p, normal, colour});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    // An axis-aligned box with its faces out.
    void Box(const qzVector3& n, const qzVector3& x, uint32_t colour) {
        Quad({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, {0, 0, -1},
             colour);
        Quad({n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 0, 1}, colour);
        Quad({n.x, n.y, n.z}, {n.x, n.y, x.z}, {n.x, x.y, x.z}, {n.x, x.y, n.z}, {-1, 0, 0},
             colour);
        Quad({x.x, n.y, n.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {x.x, x.y, n.z}, {1, 0, 0}, colour);
        Quad({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, {0, 1, 0}, colour);
    }
};

// Appends the piece as a render mesh, a material of the effect, a mesh group and a placed object
// at `position` (no collision: the pond and the shop stand off the road).
void Place(TestWorld& world, const std::string& name, const std::string& properties,
           const EnvironmentPiece& piece, const std::string& effect, const std::string& technique,
           const qzVector3& position) {
    qzWorldRenderMesh mesh;
    mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}};
    mesh.vertexCount = static_cast<uint32_t>(piece.vertices.size());
    qzWorldVertexStream stream;
    stream.stride = 28;
    stream.bytes.resize(piece.vertices.size() * 28);
    std::vector<qzVector3> points;
    for (size_t i = 0; i < piece.vertices.size(); ++i) {
        const EnvironmentVertex& v = piece.vertices[i];
        const float floats[6] = {v.position.x, v.position.y, v.position.z,
                                 v.normal.x,   v.normal.y,   v.normal.z};
        std::memcpy(&stream.bytes[i * 28], floats, sizeof(floats));
        for (int b = 0; b < 4; ++b) {
            stream.bytes[i * 28 + 24 + b] = static_cast<uint8_t>(v.colour >> (8 * b));
        }
        points.push_back(v.position);
    }
    mesh.streams.push_back(std::move(stream));
    mesh.indices = piece.indices;
    world.meshes.push_back(std::move(mesh));

    TestMaterial material;
    material.effect = effect;
    material.technique = technique;
    world.materials.push_back(material);

    qzWorldMeshGroup group;
    group.bounds = BoxFromPointRange(points, 0, static_cast<int>(points.size()));
    qzWorldSubmesh submesh;
    submesh.renderMesh = static_cast<uint32_t>(world.meshes.size() - 1);
    submesh.material = static_cast<int32_t>(world.materials.size() - 1);
    submesh.vertexCount = static_cast<uint32_t>(piece.vertices.size());
    submesh.indexCount = static_cast<uint32_t>(piece.indices.size());
    group.submeshes.push_back(submesh);
    world.groups.push_back(std::move(group));

    TestPlacedObject object;
    object.name = name;
    object.properties = properties;
    object.position = position;
    object.meshGroup = static_cast<uint32_t>(world.groups.size() - 1);
    object.firstSlot = static_cast<uint32_t>(world.corners.size() / 3);
    world.objects.push_back(std::move(object));
}

constexpr qzVector3 kUpward{0.0f, 1.0f, 0.0f};

}  // namespace

void AddDemoEnvironment(TestWorld& world) {
    // The pond: a round pool on the grass inside the loop, a little above the field.
    EnvironmentPiece pond;
    const int sides = 24;
    const float radiusX = 520.0f;
    const float radiusZ = 320.0f;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / sides;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / sides;
        const qzVector3 p0{radiusX * std::cos(a0), 0.0f, radiusZ * std::sin(a0)};
        const qzVector3 p1{radiusX * std::cos(a1), 0.0f, radiusZ * std::sin(a1)};
        pond.Quad({0.0f, 0.0f, 0.0f}, p0, p1, {0.0f, 0.0f, 0.0f}, kUpward, kDemoWaterColour);
    }
    Place(world, "Pond", "ENTITY qzOcean\r\n", pond, "World\\Water.QZS", "Water0", kDemoPondCentre);
    // Its bank: a ring of sandy earth sloping from the water's edge down to the field.
    EnvironmentPiece bank;
    const float drop = -1.0f - kDemoPondCentre.y;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / sides;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / sides;
        auto at = [&](float angle, float scale, float height) {
            return qzVector3{scale * radiusX * std::cos(angle), height,
                             scale * radiusZ * std::sin(angle)};
        };
        bank.Quad(at(a0, 0.98f, 0.2f), at(a1, 0.98f, 0.2f), at(a1, 1.15f, drop),
                  at(a0, 1.15f, drop), kUpward, 0xFF8C7B57u);
    }
    Place(world, "PondBank", "", bank, "World\\Track.QZS", "Default", kDemoPondCentre);

    // The shop across the far straight: a low brick-red block with a white fascia, its big
    // window facing the track.
    EnvironmentPiece shop;
    shop.Box({-320.0f, -1.0f, 0.0f}, {320.0f, 260.0f, 220.0f}, 0xFFA0523Cu);
    shop.Box({-330.0f, 260.0f, -10.0f}, {330.0f, 290.0f, 230.0f}, 0xFFEDEDE6u);
    Place(world, "Shop", "", shop, "World\\Track.QZS", "Default", kDemoShopFront);
    EnvironmentPiece window;
    window.Quad({-220.0f, 30.0f, 0.0f}, {220.0f, 30.0f, 0.0f}, {220.0f, 220.0f, 0.0f},
                {-220.0f, 220.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0xFFB8C8D0u);
    Place(world, "ShopWindow", "ENTITY qzReflectiveObject\r\nPlaneX 0\r\nPlaneY 0\r\nPlaneZ -1\r\n",
          window, "World\\Mirror.QZS", "Default", kDemoShopFront - qzVector3{0.0f, 0.0f, 2.0f});
}
