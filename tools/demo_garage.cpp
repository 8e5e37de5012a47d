/*
 * Builds the garage room's mesh file and its reflection cube as byte vectors and writes both under
 * the data folder. Floor and Wall make vertex-coloured pieces that a DamageModelBuilder gathers
 * into one model. The model's bytes open the mesh file, and the light and camera tables are
 * appended behind them through RecordBytes, field by field in stored order. Both kinds of record
 * take their rotation from the same direction-to-quaternion function. An empty byte vector stands
 * for failure and stops WriteDemoGarage at that file.
 */
#include "tools/demo_garage.h"

#include "tools/demo_environment.h"
#include "tools/demo_props.h"
#include "tools/demo_world_builder.h"
#include "tools/sound_writers.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"

#include <bit>
#include <cmath>
#include <filesystem>

namespace {

constexpr float kPi = 3.14159265358979f;
// At 20 units a metre this is 12 m, half the room's side. Floor and walls both derive from it and
// so keep meeting, but the light and camera positions below are plain numbers that do not follow a
// change.
constexpr float kHalfRoom = 240.0f;
constexpr float kRoomHeight = 180.0f;
constexpr const char16_t* kGarageEffect = u"Shaders\\Mesh\\Garage.QZS";

// Colours are 0xAARRGGBB, so the rim's E3, 9B, 2E are red, green and blue.
constexpr uint32_t kTileLight = 0xFFA3A9B0u;
constexpr uint32_t kTileDark = 0xFF939AA2u;
constexpr uint32_t kTurntable = 0xFF2C3038u;
constexpr uint32_t kTurntableRim = 0xFFE39B2Eu;
constexpr uint32_t kWall = 0xFF707680u;
constexpr uint32_t kStripe = 0xFF2F6FB5u;

// The little-endian writer of the records that follow the model.
class RecordBytes {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // Stores the float's bit pattern unchanged: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    // A byte count, then the characters without a terminator: "Side0" becomes 05 00 00 00 and five
    // bytes.
    void Text(const char* text) {
        const std::string s(text);
        U32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Vector(const qzVector3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Rotation(const qzQuaternion& q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    std::vector<uint8_t> bytes;
};

struct Light {
    const char* name;
    uint32_t kind;  // 0 omni, 2 directional, 3 spot
    qzVector3 position;
    // Need not be of unit length, since GarageLightRotation normalizes its copy; it is written as
    // a rotation for the omni light too.
    qzVector3 direction;
    float colour[4];  // red, green, blue, intensity
    float range[2];
    float cone[2];  // degrees
};

struct Camera {
    const char* name;
    qzVector3 position;
    qzVector3 target;
    float fovDegrees;
};

const Light kLights[] = {
    {"GarageKey",
     2,
     {-120.0f, 170.0f, -160.0f},
     {0.35f, -1.0f, 0.55f},
     {1.0f, 0.9f, 0.78f, 1.1f},
     {1.0f, 5000.0f},
     {35.0f, 45.0f}},
    {"GarageFill",
     0,
     {160.0f, 110.0f, 170.0f},
     {0.0f, -1.0f, 0.0f},
     {0.55f, 0.68f, 0.95f, 0.9f},
     {1.0f, 420.0f},
     {35.0f, 45.0f}},
    {"GarageSpot",
     3,
     {0.0f, 175.0f, 0.0f},
     {0.0f, -1.0f, 0.0f},
     {1.0f, 1.0f, 1.0f, 1.0f},
     {1.0f, 320.0f},
     {28.0f, 44.0f}},
};

// The aim shared by all four cameras, 18 units or 0.9 m above the floor's centre.
constexpr qzVector3 kLookAt{0.0f, 18.0f, 0.0f};
const Camera kCameras[] = {
    {"Front0", {-85.0f, 42.0f, -175.0f}, kLookAt, 50.0f},
    {"Front1", {90.0f, 30.0f, -165.0f}, kLookAt, 50.0f},
    {"Side0", {-200.0f, 26.0f, 20.0f}, kLookAt, 52.0f},
    {"Side1", {-140.0f, 110.0f, 80.0f}, kLookAt, 58.0f},
};

demo_world::Piece Floor() {
    demo_world::Piece piece;
    const int tiles = 6;
    // 480 / 6 gives tiles of 80 units, the first starting at -240 and the last ending at 240.
    const float step = 2.0f * kHalfRoom / tiles;
    for (int i = 0; i < tiles; ++i) {
        for (int j = 0; j < tiles; ++j) {
            const float x0 = -kHalfRoom + step * i;
            const float z0 = -kHalfRoom + step * j;
            piece.Quad({x0, 0, z0}, {x0 + step, 0, z0}, {x0 + step, 0, z0 + step},
                       {x0, 0, z0 + step}, (i + j) % 2 == 0 ? kTileLight : kTileDark, false,
                       demo_world::kUp);
        }
    }
    // The turntable: a dark disc with an amber rim, a hair above the tiles.
    const int segments = 48;
    // Each segment spans 7.5 degrees: a triangle from the centre out to radius 86, then a rim quad
    // from 86 to 92.
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2.0f * kPi * i / segments;
        const float a1 = 2.0f * kPi * (i + 1) / segments;
        const qzVector3 in0{86.0f * std::cos(a0), 0.6f, 86.0f * std::sin(a0)};
        const qzVector3 in1{86.0f * std::cos(a1), 0.6f, 86.0f * std::sin(a1)};
        const qzVector3 out0{92.0f * std::cos(a0), 0.6f, 92.0f * std::sin(a0)};
        const qzVector3 out1{92.0f * std::cos(a1), 0.6f, 92.0f * std::sin(a1)};
        piece.Triangle({0.0f, 0.6f, 0.0f}, in0, in1, kTurntable, false, demo_world::kUp);
        piece.Quad(in0, out0, out1, in1, kTurntableRim, false, demo_world::kUp);
    }
    return piece;
}

// One wall from `a` to `b` along the floor, facing `facing`, with its stripe.
demo_world::Piece Wall(const qzVector3& a, const qzVector3& b, const qzVector3& facing) {
    demo_world::Piece piece;
    // Only x and z of the wall's ends are used; the heights come from the band. Consecutive bands
    // share their edge height, 34 and then 44, so the wall has no gap.
    auto band = [&](float y0, float y1, uint32_t colour) {
        piece.Quad({a.x, y0, a.z}, {b.x, y0, b.z}, {b.x, y1, b.z}, {a.x, y1, a.z}, colour, false,
                   facing);
    };
    band(0.0f, 34.0f, kWall);
    band(34.0f, 44.0f, kStripe);
    band(44.0f, kRoomHeight, kWall);
    return piece;
}

uint32_t ReflectionColourAlong(const qzVector3& direction) {
    qzVector3 d = direction;
    Vector3Normalize(d);
    if (d.y > 0.45f) {
        // Light strips across the ceiling.
        const float across = std::fabs(d.x / d.y) * 3.0f;
        // x / y is where the ray meets a ceiling at unit height, so the strips run straight along
        // z. A ratio of 0.05 gives 0.15 and is bright, 0.2 gives 0.6 and is grey, 0.4 gives 1.2,
        // whose fraction 0.2 is bright again.
        return across - std::floor(across) < 0.3f ? 0xFFF6F8FCu : 0xFFA7ADB6u;
    }
    if (d.y < -0.25f) {
        return 0xFF5C6168u;
    }
    // Within about 3.4 degrees of the horizon the wall shows its stripe; what remains between
    // floor and ceiling is plain wall.
    if (std::fabs(d.y) < 0.06f) {
        return kStripe;
    }
    return 0xFF3E434Bu;
}

}  // namespace

qzQuaternion GarageLightRotation(const qzVector3& direction) {
    qzVector3 d = direction;
    Vector3Normalize(d);
    // The y axis onto -z (a quarter turn about x), then -z turned onto the direction.
    const qzQuaternion upright = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, -kPi / 2.0f);
    // The clamp keeps a y that rounding pushed just past 1 from making asin return NaN.
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y)));
    // Pitch comes first, while the beam still lies in the yz plane, then yaw about y, which leaves
    // the height reached alone. For a beam straight down the yaw turns about the beam itself and
    // cannot move it.
    const qzQuaternion turn =
        QuaternionMultiply(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, pitch),
                           QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-d.x, -d.z)));
    return QuaternionMultiply(upright, turn);
}

qzQuaternion GarageCameraRotation(const qzVector3& direction) {
    // A camera looks along -y, so the y axis is aimed backwards.
    return GarageLightRotation(-direction);
}

std::vector<uint8_t> DemoGarageFile() {
    DamageModelBuilder builder(u"Models\\Garage.QZM");
    builder.Node(u"Floor", Floor());
    builder.Node(u"BackWall",
                 Wall({-kHalfRoom, 0, kHalfRoom}, {kHalfRoom, 0, kHalfRoom}, {0, 0, -1}));
    builder.Node(u"LeftWall",
                 Wall({-kHalfRoom, 0, -kHalfRoom}, {-kHalfRoom, 0, kHalfRoom}, {1, 0, 0}));
    builder.Node(u"RightWall",
                 Wall({kHalfRoom, 0, -kHalfRoom}, {kHalfRoom, 0, kHalfRoom}, {-1, 0, 0}));
    qzModelFile model = builder.Finish();
    for (qzModelMaterial& material : model.materials) {
        material.effectName = kGarageEffect;
    }
    RecordBytes records;
    // Replaces the whole buffer, so it has to come before any record is appended.
    records.bytes = model.ToBytes();
    if (records.bytes.empty()) {
        return {};
    }
    records.U32(0);
    // The count comes from the array, so a light added to kLights is counted and written without a
    // change here.
    records.U32(static_cast<uint32_t>(std::size(kLights)));
    for (const Light& light : kLights) {
        records.Text(light.name);
        records.U32(light.kind);
        records.Vector(light.position);
        records.Rotation(GarageLightRotation(light.direction));
        records.Vector({});
        for (float v : light.colour) {
            records.F32(v);
        }
        for (float v : light.colour) {  // the specular colour: the same light
            records.F32(v);
        }
        for (float v : {light.range[0], light.range[1], light.cone[0], light.cone[1]}) {
            records.F32(v);
        }
        records.bytes.push_back(0);  // no static shadow
        records.U32(256);
        records.U32(256);
    }
    records.U32(static_cast<uint32_t>(std::size(kCameras)));
    for (const Camera& camera : kCameras) {
        records.Text(camera.name);
        records.bytes.push_back(0);  // perspective
        records.Vector(camera.position);
        // For "Front0" the difference is (85, -24, 175): forward into the room and slightly down.
        records.Rotation(GarageCameraRotation(camera.target - camera.position));
        records.Vector({});
        // Stored third, fourth, first, second: field of view, unused, near, far.
        for (float v : {camera.fovDegrees, 0.0f, 4.0f, 3000.0f}) {
            records.F32(v);
        }
    }
    // A member is not moved implicitly on return; without std::move the whole file would be
    // copied.
    return std::move(records.bytes);
}

std::vector<uint8_t> DemoGarageReflectionFile() {
    return CubeTextureFile(32, ReflectionColourAlong);
}

bool WriteDemoGarage(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data(dataFolder);
    std::error_code error;
    // This overload reports through the error code instead of throwing; a folder that could not be
    // made shows up below as a failed write.
    std::filesystem::create_directories(data / "Models", error);
    std::filesystem::create_directories(data / "Textures", error);
    const struct {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    } files[] = {{data / "Models" / "Garage.QZM", DemoGarageFile()},
                 {data / "Textures" / "Garage_Reflection.QZT", DemoGarageReflectionFile()}};
    // Both files are already built here, but they are written in order, so a failure on the second
    // leaves the first on disk.
    for (const auto& file : files) {
        if (file.bytes.empty() || !WriteFileBytes(file.path.string(), file.bytes)) {
            failed = file.path.string();
            return false;
        }
    }
    return true;
}
