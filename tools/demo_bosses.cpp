/*
 * Builds two meshes and five sounds from formulas alone and writes them to disk. The mesh makers
 * gather coloured triangles or boxes in a Piece, which a DamageModelBuilder turns into a model of
 * one node; the sound makers fill a float wave that ToSamples turns into 16-bit values.
 * WriteDemoBossFiles calls them all, models first, and stops at the first file that fails, leaving
 * those already written in place.
 */
#include "tools/demo_bosses.h"

#include "tools/demo_props.h"
#include "tools/demo_world_builder.h"
#include "tools/sound_writers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

namespace {

using demo_world::Piece;

// Times every wave here and also goes into the WAV header, so the two agree. The noise filters'
// factors work per sample: another rate would keep the tones' pitch but change the noise's colour.
constexpr int kRate = 22050;
constexpr float kTwoPi = 6.2831853f;
constexpr float kBoulderRadius = 38.0f;
constexpr uint32_t kRockGrey = 0xFF7D756Au;
constexpr uint32_t kRockDark = 0xFF5E574Du;
constexpr uint32_t kRockLight = 0xFF978E80u;
constexpr uint32_t kOlive = 0xFF4E5A2Eu;
constexpr uint32_t kOliveDark = 0xFF36401Eu;
constexpr uint32_t kGlass = 0xFF2A3440u;
constexpr uint32_t kRotor = 0xFF1C1C1Cu;

// How far the rock's surface lies from its centre in the unit direction: lumps of three sizes.
float RockRadius(const qzVector3& d) {
    // The three amplitudes add up to 0.19, so the result stays between 38 x 0.73 = 27.7 and 38 x
    // 1.11 = 42.2; it can't reach zero and turn the surface inside out.
    const float lumps = 0.10f * std::sin(3.1f * d.x + 1.7f) * std::cos(2.7f * d.z - 0.4f) +
                        0.06f * std::sin(7.3f * d.y + 2.1f * d.x) +
                        0.03f * std::cos(13.0f * d.z + 5.0f * d.y);
    return kBoulderRadius * (0.92f + lumps);
}

}  // namespace

qzModelFile MakeDemoBoulderModel() {
    // A latitude-longitude sphere pushed in and out by the lumps, its flat facets shaded in
    // three tones so that its turning shows; the poles are pinned to the radius, so the rock's
    // vertical half extent (its collision radius) is kBoulderRadius x 0.92 plus their lumps.
    constexpr int kRings = 12;
    constexpr int kSegments = 18;
    auto point = [](int ring, int segment) {
        const float theta = demo_world::kPi * static_cast<float>(ring) / kRings;
        // The remainder sends segment 18 back to 0, so the last column ends on exactly the points
        // the first began with, and rounding can't leave a crack.
        const float phi = kTwoPi * static_cast<float>(segment % kSegments) / kSegments;
        const qzVector3 d{std::sin(theta) * std::cos(phi), std::cos(theta),
                          std::sin(theta) * std::sin(phi)};
        return d * RockRadius(d);
    };
    Piece rock;
    const uint32_t tones[3] = {kRockGrey, kRockDark, kRockLight};
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const qzVector3 a = point(ring, segment);
            const qzVector3 b = point(ring, segment + 1);
            const qzVector3 c = point(ring + 1, segment + 1);
            const qzVector3 d = point(ring + 1, segment);
            const uint32_t colour = tones[(ring * 7 + segment * 5) % 3];
            const qzVector3 outward = (a + b + c + d) * 0.25f;
            // In the first ring a and b meet at the pole, and in the last ring c and d do, so one
            // of the two triangles there would have no area and is left out.
            if (ring > 0) {
                rock.Triangle(a, b, c, colour, false, outward);
            }
            if (ring < kRings - 1) {
                rock.Triangle(a, c, d, tones[(ring * 7 + segment * 5 + 1) % 3], false, outward);
            }
        }
    }
    DamageModelBuilder model(u"Models\\Boulder.QZM");
    model.Node(u"Boulder", rock);
    return model.Finish();
}

qzModelFile MakeDemoChopperBossModel() {
    Piece body;
    body.Box({-40.0f, -35.0f, -90.0f}, {40.0f, 35.0f, 60.0f}, kOlive, false, kOliveDark);
    body.Box({-36.0f, -10.0f, -100.0f}, {36.0f, 28.0f, -88.0f}, kGlass, false, kGlass);
    body.Box({-10.0f, -8.0f, 60.0f}, {10.0f, 12.0f, 200.0f}, kOlive, false, kOliveDark);
    body.Box({-3.0f, 12.0f, 180.0f}, {3.0f, 50.0f, 200.0f}, kOliveDark, false, kOliveDark);
    for (float side : {-1.0f, 1.0f}) {
        body.Box({side * 38.0f - 3.0f, -55.0f, -70.0f}, {side * 38.0f + 3.0f, -50.0f, 50.0f},
                 kRotor, false, kRotor);
    }
    body.Box({-4.0f, 35.0f, -4.0f}, {4.0f, 50.0f, 4.0f}, kRotor, false, kRotor);
    // The blades cross at one height, on top of the mast that ends at 50, and share the cabin's
    // node, so they can't be turned on their own through a node.
    body.Box({-150.0f, 50.0f, -6.0f}, {150.0f, 53.0f, 6.0f}, kRotor, false, kRotor);
    body.Box({-6.0f, 50.0f, -150.0f}, {6.0f, 53.0f, 150.0f}, kRotor, false, kRotor);
    DamageModelBuilder model(u"Models\\ChopperBoss.QZM");
    model.Node(u"Body", body);
    return model.Finish();
}

std::vector<int16_t> MakeRockRollLoop() {
    // Two seconds of grinding: low sines with whole cycles in the loop, and low-passed noise
    // whose end is faded into its start, so that the loop has no seam.
    const int count = 2 * kRate;
    const int fade = kRate / 10;
    Noise noise{77u};
    std::vector<float> grit(static_cast<size_t>(count + fade));
    float low = 0.0f;
    for (float& g : grit) {
        low += 0.04f * (noise.Next() - low);
        g = low;
    }
    std::vector<float> wave(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        float g = grit[static_cast<size_t>(i)];
        if (i < fade) {
            const float w = static_cast<float>(i) / fade;
            // At i = 0 the weight is 0 and the value is grit[count], the very one that follows the
            // last sample played, so the jump back is smooth; from i = 2,205 the loop runs on its
            // own noise. This is why grit is longer than the wave.
            g = g * w + grit[static_cast<size_t>(count + i)] * (1.0f - w);
        }
        const float throb = 0.75f + 0.25f * std::sin(kTwoPi * 3.0f * t);
        wave[static_cast<size_t>(i)] =
            throb * (0.35f * std::sin(kTwoPi * 41.0f * t) + 0.2f * std::sin(kTwoPi * 67.0f * t)) +
            2.2f * g;
    }
    return ToSamples(wave);
}

std::vector<int16_t> MakeRockCrack(uint32_t seed) {
    // A sharp burst of noise over a falling thump, a third of a second.
    const int count = kRate / 3;
    Noise noise{seed};
    std::vector<float> wave(static_cast<size_t>(count));
    float bright = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float n = noise.Next();
        bright += 0.5f * (n - bright);
        // The phase is this value times t, so the pitch heard falls twice as fast, as 90 - 240t:
        // from 90 Hz to 10 Hz at the end. Beyond 0.375 seconds it would rise again.
        const float thumpFrequency = 90.0f - 120.0f * t;
        wave[static_cast<size_t>(i)] =
            0.8f * bright * std::exp(-t * 30.0f) +
            0.7f * std::sin(kTwoPi * thumpFrequency * t) * std::exp(-t * 12.0f);
    }
    return ToSamples(wave);
}

std::vector<int16_t> MakeRotorLoop() {
    // Noise chopped 18 times a second over a low hum: whole cycles in one second.
    const int count = kRate;
    Noise noise{5u};
    std::vector<float> wave(static_cast<size_t>(count));
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += 0.1f * (noise.Next() - low);
        // The raised cosine runs from 0 to 1, and the fourth power narrows it to a short beat:
        // halfway down, 0.5 becomes 0.06.
        const float chop = std::pow(0.5f + 0.5f * std::cos(kTwoPi * 18.0f * t), 4.0f);
        wave[static_cast<size_t>(i)] = 1.6f * low * chop + 0.2f * std::sin(kTwoPi * 54.0f * t);
    }
    return ToSamples(wave);
}

std::vector<int16_t> MakeRocketHiss() {
    const int count = kRate * 4 / 5;
    Noise noise{909u};
    std::vector<float> wave(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Climbs from 0 within 0.05 seconds, so that the start doesn't click, to about 0.86, then
        // decays to 0.09 by the end at 0.8 seconds.
        const float envelope = std::min(t / 0.05f, 1.0f) * std::exp(-t * 3.0f);
        wave[static_cast<size_t>(i)] = 0.7f * envelope * noise.Next();
    }
    return ToSamples(wave);
}

bool WriteDemoBossFiles(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data = dataFolder;
    std::error_code error;
    std::filesystem::create_directories(data / "Models", error);
    std::filesystem::create_directories(data / "Audio", error);
    // WriteFile gets a path without the data folder, while `failed` is put together with it, so
    // the name reported is right only when the writer's folder is that same one.
    if (!MakeDemoBoulderModel().WriteFile(u"Models\\Boulder.QZM")) {
        failed = (data / "Models" / "Boulder.QZM").string();
        return false;
    }
    if (!MakeDemoChopperBossModel().WriteFile(u"Models\\ChopperBoss.QZM")) {
        failed = (data / "Models" / "ChopperBoss.QZM").string();
        return false;
    }
    const std::vector<std::pair<const char*, std::vector<int16_t>>> sounds = {
        {"RockRoll.WAV", MakeRockRollLoop()},       {"RockContact1.WAV", MakeRockCrack(31u)},
        {"RockContact2.WAV", MakeRockCrack(4242u)}, {"Heli.WAV", MakeRotorLoop()},
        {"Rocket_Start.WAV", MakeRocketHiss()},
    };
    for (const auto& [name, samples] : sounds) {
        const std::filesystem::path path = data / "Audio" / name;
        if (!WriteFileBytes(path.string(), EncodeWav(samples, kRate, 1))) {
            failed = path.string();
            return false;
        }
    }
    return true;
}
