// Builds the demo data set's sounds from generated tones: "Start.ogg", a short rising chime
// that the demo plays at start, "Beep.wav", a short beep, and the race start's countdown:
// "3.wav", "2.wav" and "1.wav" short low pips, "0.wav" a longer high one; and the demo track's
// ambient sounds in Ambient/: "Crowd.WAV", the grandstand's murmur (a seamless loop), and
// "Birds1.WAV" to "Birds3.WAV", three short songs of chirps; and the effects' sounds in FX/:
// "Crash1.WAV" and "Crash2.WAV", two metal impacts (a thump, a crunch and the ring of a panel),
// and "Pickup.WAV", a bright two-note chime; "Horn.wav", the two-tone horn that greets the race
// start's release; "Chaingun_Fire.WAV", one round of the chain gun (a sharp crack over a short
// low thump, with a metallic clatter of the mechanism); "Rocket_Loop.WAV", a rocket motor's roar
// (a seamless loop); "Cannon.WAV", the tank cannon's blast, and "Bomb_Fire.WAV", the dull whump
// of a bomb's release; the cars' sounds in Vehicles/: "Skid.WAV" (tyres squealing),
// "Burnout.WAV" (wheels spinning on the spot) and "Gear.WAV" (a gear change), and beside the
// folder "Boost.WAV" (the boost's jet rush); and beside the folder, in Music/,
// "Drive.ogg", the race's quiet background music: a few seconds of bass and arpeggio that loop
// without a seam. The folder is the argument.
#include "tools/sound_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr int kAmbientRate = 22050;

// Many voices far off: noise kept to the band of speech, swelling slowly, with the last second
// faded into the first so that the loop has no seam.
std::vector<int16_t> CrowdMurmur(float seconds) {
    const int count = static_cast<int>(seconds * kAmbientRate);
    const int overlap = kAmbientRate;
    std::vector<float> wave(static_cast<size_t>(count + overlap));
    Noise noise{12345u};
    float low = 0.0f;
    float lower = 0.0f;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = static_cast<float>(i) / kAmbientRate;
        low += 0.16f * (noise.Next() - low);  // below about 600 Hz
        lower += 0.02f * (low - lower);       // below about 70 Hz, taken away
        const float swell = 0.75f + 0.15f * std::sin(kTwoPi * 0.23f * t) +
                            0.10f * std::sin(kTwoPi * 0.61f * t + 1.0f);
        wave[i] = 2.2f * (low - lower) * swell;
    }
    for (int i = 0; i < overlap; ++i) {
        const float w = static_cast<float>(i) / overlap;
        wave[static_cast<size_t>(i)] =
            w * wave[static_cast<size_t>(i)] + (1.0f - w) * wave[static_cast<size_t>(count + i)];
    }
    wave.resize(static_cast<size_t>(count));
    return ToSamples(wave);
}

struct Chirp {
    float start;  // seconds into the song
    float length;
    float fromHz;
    float toHz;
};

// Quick frequency sweeps with a soft attack and a fast decay, and a trill of vibrato.
std::vector<int16_t> BirdSong(const std::vector<Chirp>& chirps, float seconds) {
    std::vector<float> wave(static_cast<size_t>(seconds * kAmbientRate), 0.0f);
    for (const Chirp& chirp : chirps) {
        const int first = static_cast<int>(chirp.start * kAmbientRate);
        const int n = static_cast<int>(chirp.length * kAmbientRate);
        float phase = 0.0f;
        for (int i = 0; i < n && first + i < static_cast<int>(wave.size()); ++i) {
            const float u = static_cast<float>(i) / n;
            const float hz = chirp.fromHz + (chirp.toHz - chirp.fromHz) * u +
                             120.0f * std::sin(kTwoPi * 38.0f * u * chirp.length);
            phase += kTwoPi * hz / kAmbientRate;
            const float envelope = std::min(1.0f, u * 12.0f) * (1.0f - u) * (1.0f - u);
            wave[static_cast<size_t>(first + i)] += 0.35f * envelope * std::sin(phase);
        }
    }
    return ToSamples(wave);
}

constexpr int kEffectRate = 44100;

// Scales the wave so that its loudest sample stands at `peak` (below full scale: no clipping).
void Normalise(std::vector<float>& wave, float peak) {
    float loudest = 0.0f;
    for (float v : wave) {
        loudest = std::max(loudest, std::fabs(v));
    }
    if (loudest > 0.0f) {
        for (float& v : wave) {
            v *= peak / loudest;
        }
    }
}

struct Partial {
    float hz;
    float level;
    float decaySeconds;  // time to fall to 1/e
};

struct CrashShape {
    uint32_t seed;
    float thumpHz;                  // the body's thump, falling an octave
    std::vector<Partial> partials;  // the panel's ring: inharmonic, as a struck plate
    int crackles;                   // grains of the crunch after the hit
};

// A car's metal struck hard: a short broadband crack, a low thump that drops in pitch, a crunch
// of small grains of bright noise over the first quarter second, and the panel ringing out on
// inharmonic partials, each a little detuned against a twin so that the ring beats. Softly
// saturated for punch, then set just below full scale.
std::vector<int16_t> MetalCrash(const CrashShape& shape, float seconds) {
    const int count = static_cast<int>(seconds * kEffectRate);
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{shape.seed};
    float high = 0.0f;
    float previous = 0.0f;
    float thumpPhase = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        // The crack: noise with its lows taken away, gone within 40 ms.
        const float n = noise.Next();
        high = 0.6f * (high + n - previous);
        previous = n;
        float v = 0.9f * high * std::exp(-t / 0.012f);
        // The thump.
        const float thumpHz = shape.thumpHz * (0.5f + 0.5f * std::exp(-t / 0.05f));
        thumpPhase += kTwoPi * thumpHz / kEffectRate;
        v += 0.8f * std::sin(thumpPhase) * std::exp(-t / 0.09f) * std::min(1.0f, t * 800.0f);
        // The ring.
        for (const Partial& p : shape.partials) {
            const float envelope =
                p.level * std::exp(-t / p.decaySeconds) * std::min(1.0f, t * 2000.0f);
            v += envelope * 0.5f *
                 (std::sin(kTwoPi * p.hz * t) + std::sin(kTwoPi * p.hz * 1.004f * t + 0.7f));
        }
        wave[static_cast<size_t>(i)] = v;
    }
    // The crunch: grains of a few milliseconds, thinning out.
    Noise grains{shape.seed * 7u + 1u};
    for (int g = 0; g < shape.crackles; ++g) {
        const float u = 0.5f * (grains.Next() + 1.0f);
        const float start = 0.01f + 0.25f * u * u;
        const int first = static_cast<int>(start * kEffectRate);
        const int length =
            static_cast<int>((0.002f + 0.004f * 0.5f * (grains.Next() + 1.0f)) * kEffectRate);
        const float level = 0.55f * std::exp(-start / 0.12f);
        float last = 0.0f;
        for (int i = 0; i < length && first + i < count; ++i) {
            const float w = std::sin(3.14159265f * static_cast<float>(i) / length);
            const float n = grains.Next();
            wave[static_cast<size_t>(first + i)] += level * w * (n - last);
            last = n;
        }
    }
    for (float& v : wave) {
        v = std::tanh(1.6f * v);
    }
    // No click at the end.
    const int fade = kEffectRate / 20;
    for (int i = 0; i < fade && i < count; ++i) {
        wave[static_cast<size_t>(count - 1 - i)] *= static_cast<float>(i) / fade;
    }
    Normalise(wave, 0.89f);
    return ToSamples(wave);
}

// Blends the last `blend` samples of a loop into its first ones, so that a filter's state does
// not click at the seam.
void CloseLoop(std::vector<float>& wave, int blend) {
    const int count = static_cast<int>(wave.size());
    for (int i = 0; i < blend && i < count; ++i) {
        const float w = static_cast<float>(i) / blend;
        float& tail = wave[static_cast<size_t>(count - blend + i)];
        tail = tail * (1.0f - w) + wave[static_cast<size_t>(i)] * w;
    }
}

// A car's sounds, which every car type shares. Each loop lasts one second and its tones run
// whole cycles in it, so that the loops have no seam.
// Tyres squealing: a tone near 1 kHz that wavers a little, over a thin hiss.
std::vector<int16_t> SkidSqueal() {
    const int count = kEffectRate;
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{313u};
    float previous = 0.0f;
    float hiss = 0.0f;
    float phase = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float n = noise.Next();
        hiss = 0.6f * (hiss + n - previous);
        previous = n;
        phase += kTwoPi * (1040.0f + 30.0f * std::sin(kTwoPi * 7.0f * t)) / kEffectRate;
        const float squeal = std::sin(phase) + 0.35f * std::sin(2.0f * phase);
        wave[static_cast<size_t>(i)] = 0.6f * squeal + 0.25f * hiss;
    }
    CloseLoop(wave, kEffectRate / 50);
    Normalise(wave, 0.6f);
    return ToSamples(wave);
}

// Wheels spinning on the spot: a rough low roar of rubber with a hiss above it.
std::vector<int16_t> BurnoutLoop() {
    const int count = kEffectRate;
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{727u};
    float low = 0.0f;
    float previous = 0.0f;
    float hiss = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float n = noise.Next();
        low += 0.05f * (n - low);
        hiss = 0.8f * (hiss + n - previous);
        previous = n;
        const float rumble = 0.7f + 0.3f * std::sin(kTwoPi * 13.0f * t);
        wave[static_cast<size_t>(i)] = 4.0f * low * rumble + 0.2f * hiss;
    }
    CloseLoop(wave, kEffectRate / 50);
    Normalise(wave, 0.6f);
    return ToSamples(wave);
}

// A gear change: the click of the lever and a short dull clunk of the box, in an eighth of a
// second.
std::vector<int16_t> GearClunk() {
    const int count = kEffectRate / 8;
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{1543u};
    float phase = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        float v = 0.5f * noise.Next() * std::exp(-t / 0.002f);
        phase += kTwoPi * (110.0f + 60.0f * std::exp(-t / 0.02f)) / kEffectRate;
        v += std::sin(phase) * std::exp(-t / 0.025f) * std::min(1.0f, t * 2000.0f);
        wave[static_cast<size_t>(i)] = std::tanh(1.4f * v);
    }
    const int fade = kEffectRate / 200;
    for (int i = 0; i < fade && i < count; ++i) {
        wave[static_cast<size_t>(count - 1 - i)] *= static_cast<float>(i) / fade;
    }
    Normalise(wave, 0.7f);
    return ToSamples(wave);
}

// The boost: the rush of a jet, bright noise over a steady high whine and a low pulse.
std::vector<int16_t> BoostLoop() {
    const int count = kEffectRate;
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{2719u};
    float band = 0.0f;
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float n = noise.Next();
        band += 0.3f * (n - band);
        low += 0.03f * (n - low);
        const float whine = 0.15f * std::sin(kTwoPi * 1600.0f * t);
        const float pulse = 0.8f + 0.2f * std::sin(kTwoPi * 9.0f * t);
        wave[static_cast<size_t>(i)] = (0.6f * band + 3.0f * low) * pulse + whine;
    }
    CloseLoop(wave, kEffectRate / 50);
    Normalise(wave, 0.6f);
    return ToSamples(wave);
}

// A rocket motor: a second of rushing noise, low-passed into a roar, with a slow flutter. The
// noise repeats with the file, so the loop has no seam.
std::vector<int16_t> RocketLoop() {
    const int count = kEffectRate;
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{4051u};
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        low += 0.08f * (noise.Next() - low);
        wave[static_cast<size_t>(i)] = low * (0.8f + 0.2f * std::sin(kTwoPi * 6.0f * t));
    }
    CloseLoop(wave, kEffectRate / 50);
    Normalise(wave, 0.7f);
    return ToSamples(wave);
}

// A heavy blast: a crack of noise, then a low rumble of filtered noise under a thump that drops
// in pitch, dying away over `length` seconds. The tank cannon's shot ("Cannon.WAV", short and
// sharp) and a bomb's release ("Bomb_Fire.WAV", a duller, longer whump) are made with it.
std::vector<int16_t> Blast(uint32_t seed, float length, float crack, float thumpHz) {
    const int count = static_cast<int>(length * kEffectRate);
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{seed};
    float low = 0.0f;
    float phase = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float n = noise.Next();
        low += 0.04f * (n - low);
        float v = crack * n * std::exp(-t / 0.01f);
        v += 6.0f * low * std::exp(-t / (0.3f * length));
        phase += kTwoPi * thumpHz * (0.5f + std::exp(-t / 0.08f)) / kEffectRate;
        v += 0.8f * std::sin(phase) * std::exp(-t / (0.2f * length)) * std::min(1.0f, t * 800.0f);
        wave[static_cast<size_t>(i)] = std::tanh(1.5f * v);
    }
    const int fade = kEffectRate / 50;
    for (int i = 0; i < fade && i < count; ++i) {
        wave[static_cast<size_t>(count - 1 - i)] *= static_cast<float>(i) / fade;
    }
    Normalise(wave, 0.9f);
    return ToSamples(wave);
}

// One round of a chain gun: a crack of bright noise gone within 15 ms, a low thump that drops
// in pitch, and a rattle of three quick metallic clicks of the mechanism, in a tenth of a second.
// Played once per round, ten a second, it makes the gun's rattle.
std::vector<int16_t> ChaingunRound() {
    const int count = static_cast<int>(0.1f * kEffectRate);
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    Noise noise{977u};
    float previous = 0.0f;
    float high = 0.0f;
    float phase = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float n = noise.Next();
        high = 0.7f * (high + n - previous);
        previous = n;
        float v = high * std::exp(-t / 0.005f);
        phase += kTwoPi * (60.0f + 90.0f * std::exp(-t / 0.015f)) / kEffectRate;
        v += 0.9f * std::sin(phase) * std::exp(-t / 0.03f) * std::min(1.0f, t * 1500.0f);
        for (float click : {0.025f, 0.045f, 0.07f}) {
            if (t >= click) {
                const float c = t - click;
                v += 0.25f * std::sin(kTwoPi * 3100.0f * c) * std::exp(-c / 0.003f);
            }
        }
        wave[static_cast<size_t>(i)] = std::tanh(1.8f * v);
    }
    const int fade = kEffectRate / 200;
    for (int i = 0; i < fade && i < count; ++i) {
        wave[static_cast<size_t>(count - 1 - i)] *= static_cast<float>(i) / fade;
    }
    Normalise(wave, 0.85f);
    return ToSamples(wave);
}

// A pickup: two quick bell notes a fifth apart, rising, each a pure tone with a soft octave and
// a faint high shimmer, struck in two milliseconds and ringing out.
std::vector<int16_t> PickupChime() {
    const int count = static_cast<int>(0.6f * kEffectRate);
    std::vector<float> wave(static_cast<size_t>(count), 0.0f);
    struct Note {
        float start;
        float hz;
        float level;
    };
    for (const Note& note : {Note{0.0f, 1318.51f, 0.7f}, Note{0.075f, 1975.53f, 1.0f}}) {
        for (int i = static_cast<int>(note.start * kEffectRate); i < count; ++i) {
            const float t = static_cast<float>(i) / kEffectRate - note.start;
            const float attack = std::min(1.0f, t / 0.002f);
            const float v = std::sin(kTwoPi * note.hz * t) * std::exp(-t / 0.16f) +
                            0.35f * std::sin(kTwoPi * 2.0f * note.hz * t) * std::exp(-t / 0.07f) +
                            0.12f * std::sin(kTwoPi * 4.16f * note.hz * t) * std::exp(-t / 0.03f);
            wave[static_cast<size_t>(i)] += note.level * attack * v;
        }
    }
    const int fade = kEffectRate / 20;
    for (int i = 0; i < fade; ++i) {
        wave[static_cast<size_t>(count - 1 - i)] *= static_cast<float>(i) / fade;
    }
    Normalise(wave, 0.8f);
    return ToSamples(wave);
}

// Two voices summed sample by sample (the shorter one decides the length).
std::vector<int16_t> MixVoices(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> mixed(std::min(a.size(), b.size()));
    for (size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = static_cast<int16_t>(std::clamp(a[i] + b[i], -32767, 32767));
    }
    return mixed;
}

// Four bars of a slow bass under an arpeggio of eighths, A minor to F, C and G and back: each
// note fades in and out, so the end meets the start without a click.
std::vector<int16_t> DriveLoop(int rate) {
    const float bar = 1.6f;
    const float eighth = bar / 8.0f;
    const float bass[4] = {110.0f, 87.31f, 130.81f, 98.0f};
    const float chords[4][3] = {{220.0f, 261.63f, 329.63f},
                                {174.61f, 220.0f, 261.63f},
                                {261.63f, 329.63f, 392.0f},
                                {196.0f, 246.94f, 293.66f}};
    std::vector<ToneStep> low;
    std::vector<ToneStep> high;
    for (int b = 0; b < 4; ++b) {
        low.push_back({bass[b], bar / 2.0f});
        low.push_back({bass[b], bar / 2.0f});
        for (int n = 0; n < 8; ++n) {
            static const int kPattern[8] = {0, 1, 2, 1, 0, 1, 2, 1};
            const float octave = n == 2 || n == 6 ? 2.0f : 1.0f;
            high.push_back({chords[b][kPattern[n]] * octave, eighth});
        }
    }
    return MixVoices(MakeTones(low, rate, 2, 0.16f), MakeTones(high, rate, 2, 0.08f));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Audio folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const std::vector<int16_t> chime = MakeTones(
        {{523.25f, 0.18f}, {659.25f, 0.18f}, {783.99f, 0.18f}, {1046.5f, 0.5f}}, 44100, 2, 0.5f);
    const std::vector<int16_t> beep = MakeTones({{880.0f, 0.2f}}, 22050, 1, 0.5f);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(chime, 44100, 2, 0.4f);
    if (ogg.empty() || !WriteFileBytes((folder / "Start.ogg").string(), ogg) ||
        !WriteFileBytes((folder / "Beep.wav").string(), EncodeWav(beep, 22050, 1))) {
        std::fprintf(stderr, "%s: could not write the sounds into %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::vector<int16_t> pip = MakeTones({{587.33f, 0.22f}}, 22050, 1, 0.5f);
    const std::vector<int16_t> go = MakeTones({{1174.66f, 0.6f}}, 22050, 1, 0.5f);
    for (const char* name : {"3.wav", "2.wav", "1.wav"}) {
        if (!WriteFileBytes((folder / name).string(), EncodeWav(pip, 22050, 1))) {
            std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], name, argv[1]);
            return 1;
        }
    }
    if (!WriteFileBytes((folder / "0.wav").string(), EncodeWav(go, 22050, 1))) {
        std::fprintf(stderr, "%s: could not write 0.wav into %s\n", argv[0], argv[1]);
        return 1;
    }

    const std::filesystem::path ambient = folder / "Ambient";
    std::filesystem::create_directories(ambient, error);
    const std::vector<std::pair<const char*, std::vector<int16_t>>> ambientSounds = {
        {"Crowd.WAV", CrowdMurmur(8.0f)},
        {"Birds1.WAV", BirdSong({{0.00f, 0.09f, 3200, 4400},
                                 {0.14f, 0.09f, 3300, 4500},
                                 {0.28f, 0.09f, 3400, 4600},
                                 {0.50f, 0.30f, 4800, 2900}},
                                1.0f)},
        {"Birds2.WAV", BirdSong({{0.00f, 0.05f, 5200, 5600},
                                 {0.08f, 0.05f, 5200, 5600},
                                 {0.16f, 0.05f, 5200, 5600},
                                 {0.24f, 0.05f, 5200, 5600},
                                 {0.32f, 0.05f, 5200, 5600},
                                 {0.50f, 0.18f, 3800, 4700}},
                                0.9f)},
        {"Birds3.WAV", BirdSong({{0.00f, 0.22f, 2600, 3500},
                                 {0.35f, 0.22f, 3500, 2600},
                                 {0.75f, 0.12f, 4100, 4300},
                                 {0.92f, 0.12f, 4100, 4300}},
                                1.3f)},
    };
    for (const auto& [name, samples] : ambientSounds) {
        if (!WriteFileBytes((ambient / name).string(), EncodeWav(samples, kAmbientRate, 1))) {
            std::fprintf(stderr, "%s: could not write Ambient/%s into %s\n", argv[0], name,
                         argv[1]);
            return 1;
        }
    }

    const std::filesystem::path effects = folder / "FX";
    std::filesystem::create_directories(effects, error);
    const std::vector<std::pair<const char*, std::vector<int16_t>>> effectSounds = {
        {"Crash1.WAV", MetalCrash({101u,
                                   85.0f,
                                   {{523.0f, 0.30f, 0.30f},
                                    {1187.0f, 0.22f, 0.22f},
                                    {1912.0f, 0.16f, 0.16f},
                                    {2741.0f, 0.10f, 0.10f},
                                    {3655.0f, 0.06f, 0.07f}},
                                   70},
                                  0.9f)},
        {"Crash2.WAV", MetalCrash({202u,
                                   70.0f,
                                   {{389.0f, 0.28f, 0.36f},
                                    {947.0f, 0.24f, 0.25f},
                                    {1561.0f, 0.15f, 0.18f},
                                    {2297.0f, 0.10f, 0.11f},
                                    {3180.0f, 0.07f, 0.06f}},
                                   90},
                                  1.0f)},
        {"Pickup.WAV", PickupChime()},
    };
    for (const auto& [name, samples] : effectSounds) {
        if (!WriteFileBytes((effects / name).string(), EncodeWav(samples, kEffectRate, 1))) {
            std::fprintf(stderr, "%s: could not write FX/%s into %s\n", argv[0], name, argv[1]);
            return 1;
        }
    }

    // The horn: two notes a third apart at once, as a car's pair of horns sound.
    const std::vector<int16_t> horn = MixVoices(MakeTones({{415.3f, 0.7f}}, 22050, 1, 0.3f),
                                                MakeTones({{523.25f, 0.7f}}, 22050, 1, 0.3f));
    if (!WriteFileBytes((folder / "Horn.wav").string(), EncodeWav(horn, 22050, 1))) {
        std::fprintf(stderr, "%s: could not write Horn.wav into %s\n", argv[0], argv[1]);
        return 1;
    }
    if (!WriteFileBytes((folder / "Chaingun_Fire.WAV").string(),
                        EncodeWav(ChaingunRound(), kEffectRate, 1))) {
        std::fprintf(stderr, "%s: could not write Chaingun_Fire.WAV into %s\n", argv[0], argv[1]);
        return 1;
    }
    if (!WriteFileBytes((folder / "Rocket_Loop.WAV").string(),
                        EncodeWav(RocketLoop(), kEffectRate, 1))) {
        std::fprintf(stderr, "%s: could not write Rocket_Loop.WAV into %s\n", argv[0], argv[1]);
        return 1;
    }
    for (const auto& [name, samples] :
         {std::pair{"Cannon.WAV", Blast(4099u, 1.2f, 0.9f, 70.0f)},
          std::pair{"Bomb_Fire.WAV", Blast(8191u, 0.8f, 0.2f, 45.0f)}}) {
        if (!WriteFileBytes((folder / name).string(), EncodeWav(samples, kEffectRate, 1))) {
            std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], name, argv[1]);
            return 1;
        }
    }
    const std::filesystem::path vehicles = folder / "Vehicles";
    std::filesystem::create_directories(vehicles, error);
    const std::pair<std::filesystem::path, std::vector<int16_t>> carSounds[] = {
        {vehicles / "Skid.WAV", SkidSqueal()},
        {vehicles / "Burnout.WAV", BurnoutLoop()},
        {vehicles / "Gear.WAV", GearClunk()},
        {folder.parent_path() / "Boost.WAV", BoostLoop()}};
    for (const auto& [path, samples] : carSounds) {
        if (!WriteFileBytes(path.string(), EncodeWav(samples, kEffectRate, 1))) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], path.string().c_str());
            return 1;
        }
    }
    const std::filesystem::path music = folder.parent_path() / "Music";
    std::filesystem::create_directories(music, error);
    const std::vector<uint8_t> drive = EncodeOggVorbis(DriveLoop(22050), 22050, 2, 0.2f);
    if (drive.empty() || !WriteFileBytes((music / "Drive.ogg").string(), drive)) {
        std::fprintf(stderr, "%s: could not write Music/Drive.ogg beside %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
