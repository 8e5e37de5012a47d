/*
 * Makes a demo helicopter from nothing but code: a model put together from boxes, a synthesised
 * one-second rotor loop, a camera placement and a short properties text. Each maker returns its
 * result without touching the disk; WriteDemoChopperFiles calls them, creates the folder first and
 * then writes the files one by one, giving up at the first that fails.
 */
#include "tools/demo_choppers.h"

#include "tools/demo_props.h"
#include "tools/demo_world_builder.h"
#include "tools/sound_writers.h"
#include "vehicles/types/cam_mode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

namespace {

using demo_world::Piece;

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.2831853f;
// Half the cars' scale of 20. Only the camera placement is multiplied by it; the model's boxes are
// already in units, so 120 units of rotor are 12 m.
constexpr float kUnitsPerMetre = 10.0f;
constexpr uint32_t kSlate = 0xFF3E5670u;
constexpr uint32_t kSlateDark = 0xFF2C3E52u;
constexpr uint32_t kGlass = 0xFF8FB4CCu;
constexpr uint32_t kStripe = 0xFFE3A928u;
constexpr uint32_t kMetal = 0xFF2A2A2Au;
constexpr uint32_t kBlade = 0xFF161616u;

// A closed box: the piece's box (which leaves the ground side open) and its underside.
void ClosedBox(Piece& piece, const qzVector3& low, const qzVector3& high, uint32_t colour,
               uint32_t topColour) {
    piece.Box(low, high, colour, false, topColour);
    // The underside is seen when the helicopter is overhead. The corners run so that the cross
    // product of the first two edges points down, like the normal given; this holds only while low
    // is below high on x and z.
    piece.Quad({low.x, low.y, low.z}, {high.x, low.y, low.z}, {high.x, low.y, high.z},
               {low.x, low.y, high.z}, colour, false, {0.0f, -1.0f, 0.0f});
}

}  // namespace

qzModelFile MakeDemoGunshipModel() {
    // The cabin with everything fixed to it: the collision box is its bounds.
    Piece cabin;
    ClosedBox(cabin, {-16.0f, -12.0f, -40.0f}, {16.0f, 14.0f, 32.0f}, kSlate, kSlateDark);
    ClosedBox(cabin, {-12.0f, -12.0f, -52.0f}, {12.0f, 4.0f, -40.0f}, kSlate, kSlateDark);
    ClosedBox(cabin, {-13.0f, 4.0f, -49.0f}, {13.0f, 13.0f, -40.0f}, kGlass, kGlass);
    // Windows and stripe stand 0.5 units proud of the cabin wall at 16, since faces in the same
    // plane would flicker.
    ClosedBox(cabin, {-16.5f, 2.0f, -34.0f}, {16.5f, 11.0f, -8.0f}, kGlass, kGlass);
    ClosedBox(cabin, {-16.5f, -5.0f, -30.0f}, {16.5f, -1.0f, 30.0f}, kStripe, kStripe);
    ClosedBox(cabin, {-10.0f, 14.0f, -18.0f}, {10.0f, 20.0f, 24.0f}, kSlateDark, kSlateDark);
    ClosedBox(cabin, {-2.0f, 20.0f, -2.0f}, {2.0f, 25.0f, 2.0f}, kMetal, kMetal);
    // One skid a side, centred at x = -12 and 12. The struts run from the cabin's floor at -12
    // down to the skid's top at -22, and the skid's underside at -25 is the model's lowest point.
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * 12.0f;
        for (float z : {-24.0f, 16.0f}) {
            ClosedBox(cabin, {x - 1.5f, -22.0f, z}, {x + 1.5f, -12.0f, z + 3.0f}, kMetal, kMetal);
        }
        ClosedBox(cabin, {x - 2.0f, -25.0f, -34.0f}, {x + 2.0f, -22.0f, 26.0f}, kMetal, kMetal);
    }
    // The tail: boom, fin and stabiliser.
    Piece tail;
    ClosedBox(tail, {-4.0f, 0.0f, 32.0f}, {4.0f, 8.0f, 118.0f}, kSlate, kSlateDark);
    ClosedBox(tail, {-1.5f, 8.0f, 104.0f}, {1.5f, 34.0f, 118.0f}, kSlate, kSlateDark);
    ClosedBox(tail, {-14.0f, 4.0f, 100.0f}, {14.0f, 6.0f, 108.0f}, kSlate, kSlateDark);
    // The main rotor: hub and two crossed blades, 12 m across.
    Piece mainRotor;
    ClosedBox(mainRotor, {-4.0f, 24.0f, -4.0f}, {4.0f, 28.0f, 4.0f}, kMetal, kMetal);
    // The two blades share one height and cross inside the hub, which hides the overlap. They
    // reach 60 units from the axis; the fin begins at z = 104 and rises to 34, above the blades,
    // so a much longer blade would cut it.
    ClosedBox(mainRotor, {-60.0f, 26.0f, -2.5f}, {60.0f, 27.5f, 2.5f}, kBlade, kBlade);
    ClosedBox(mainRotor, {-2.5f, 26.0f, -60.0f}, {2.5f, 27.5f, 60.0f}, kBlade, kBlade);
    // The tail rotor on the fin's right side, turning in the y-z plane.
    Piece tailRotor;
    ClosedBox(tailRotor, {1.5f, 22.0f, 109.0f}, {4.0f, 26.0f, 113.0f}, kMetal, kMetal);
    // Hub and both blades are centred on y = 24, z = 111. The 13 unit reach stays at or above y =
    // 11, clear of the stabiliser's top at 6.
    ClosedBox(tailRotor, {4.0f, 11.0f, 110.0f}, {5.0f, 37.0f, 112.0f}, kBlade, kBlade);
    ClosedBox(tailRotor, {4.0f, 23.0f, 98.0f}, {5.0f, 25.0f, 124.0f}, kBlade, kBlade);

    DamageModelBuilder model(u"Choppers\\Gunship\\Body.QZM");
    // Separate nodes keep the rotors out of the cabin's mesh, so they can turn apart from it and
    // don't widen its bounds.
    model.Node(u"CHOPPER Cabin", cabin);
    model.Node(u"Tail", tail);
    model.Node(u"Heli blades [main]", mainRotor);
    model.Node(u"Heli blades [back]", tailRotor);
    return model.Finish();
}

std::vector<int16_t> MakeGunshipRotorLoop() {
    // Fourteen blade thumps a second (decaying low bursts over chopped noise) and a turbine
    // whine, all in whole cycles of the second; the noise's end is faded into its start, so the
    // loop has no seam.
    const int count = kRate;
    // A tenth of a second, 2205 samples, made beyond the loop's end for the crossfade.
    const int fade = kRate / 10;
    Noise noise{1414u};
    std::vector<float> air(static_cast<size_t>(count + fade));
    float low = 0.0f;
    for (float& a : air) {
        // A one-pole low-pass: each step moves 0.12 of the way to the new noise value, which dulls
        // the hiss above roughly 450 Hz.
        low += 0.12f * (noise.Next() - low);
        a = low;
    }
    std::vector<float> wave(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        float a = air[static_cast<size_t>(i)];
        if (i < fade) {
            const float w = static_cast<float>(i) / fade;
            // At i = 0 the weight w is 0, so the loop starts on air[count], the very sample that
            // follows its last one, air[count - 1]. By i = 2205 the plain noise has taken over.
            a = a * w + air[static_cast<size_t>(count + i)] * (1.0f - w);
        }
        // Runs from 0 to just under 1/14 s, by which time the thump has decayed to about 0.04.
        const float beat = std::fmod(t * 14.0f, 1.0f) / 14.0f;  // seconds since the last thump
        const float thump = std::exp(-beat * 45.0f);
        // 56 Hz is four cycles to each thump, so the low tone is at zero when its envelope jumps
        // back to 1 and doesn't click. Changed frequencies must stay whole numbers of hertz to
        // keep the loop closed.
        wave[static_cast<size_t>(i)] = 0.75f * thump * std::sin(kTwoPi * 56.0f * t) +
                                       1.4f * a * (0.25f + thump) +
                                       0.05f * std::sin(kTwoPi * 1650.0f * t);
    }
    return ToSamples(wave);
}

std::string DemoGunshipProperties() {
    return "<?xml version=\"1.0\"?>\r\n"
           "<!-- The gunship: one chase camera (placement in 1.CAM); speeds as the file takes "
           "them,\r\n     fields of view in degrees. -->\r\n"
           "<Chopper>\r\n"
           "  <Camera Vel0=\"20\" Vel1=\"200\" FOV0=\"60\" FOV1=\"70\" LocalLerp0=\"3\" "
           "LocalLerp1=\"5\"\r\n"
           "          RotLerp0=\"3\" RotLerp1=\"5\" WorldLerp0=\"4\" WorldLerp1=\"6\" "
           "TargetLerp0=\"4\"\r\n"
           "          TargetLerp1=\"6\" EntityVisible=\"1\" Attached=\"0\"/>\r\n"
           "</Chopper>\r\n";
}

bool WriteDemoChopperFiles(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "Choppers" / "Gunship";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!MakeDemoGunshipModel().WriteFile(u"Choppers\\Gunship\\Body.QZM")) {
        failed = (folder / "Body.QZM").string();
        return false;
    }
    qzCamMode chase;
    // The nose points to -z, so this is 16 m behind and 4 m up, or (0, 40, 160) in units.
    chase.Position = qzVector3(0.0f, 4.0f, 16.0f) * kUnitsPerMetre;
    chase.Target = qzVector3(0.0f, 1.0f, -4.0f) * kUnitsPerMetre;
    const std::string properties = DemoGunshipProperties();
    const std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files = {
        {folder / "EngineBase.WAV", EncodeWav(MakeGunshipRotorLoop(), kRate, 1)},
        {folder / "Properties.XML", std::vector<uint8_t>(properties.begin(), properties.end())},
        {folder / "1.CAM", CameraViewBytes(chase, false)},
    };
    // All contents are made before the first is written. Files written before a failure stay on
    // disk, and failed is left untouched on success.
    for (const auto& [path, bytes] : files) {
        if (!WriteFileBytes(path.string(), bytes)) {
            failed = path.string();
            return false;
        }
    }
    return true;
}
