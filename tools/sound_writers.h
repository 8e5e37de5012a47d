// Writers of the sound files the demo data set and the tests are made from: generated tones,
// RIFF WAVE (PCM) and Ogg Vorbis. The engine reads these formats but writes neither, so the
// builders write them here.
//
//     std::vector<int16_t> chime = MakeTones({{440, 0.2f}, {660, 0.2f}}, 44100, 2, 0.5f);
//     WriteFileBytes("Audio/Start.ogg", EncodeOggVorbis(chime, 44100, 2, 0.4f));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneStep {
    float frequency;  // Hz; 0 is a rest
    float seconds;
};

// Sine tones one after the other, each with a short fade in and out so that no step clicks;
// `channels` interleaved copies (the right channel a little softer, so the two differ).
std::vector<int16_t> MakeTones(const std::vector<ToneStep>& steps, int rate, int channels,
                               float amplitude);

// A canonical 44-byte-header PCM WAVE file of 16-bit samples (8-bit when `eightBit`: the
// samples are narrowed to unsigned bytes).
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate, int channels,
                               bool eightBit = false);

// Variable-bit-rate Ogg Vorbis at the given quality (-0.1 to 1.0). Empty when the encoder
// refuses the format.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int rate, int channels,
                                     float quality);

// A fixed sequence of values in [-1, 1), so that generated sounds come out the same on every
// build: `Noise noise{seed}; float v = noise.Next();`.
struct Noise {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Float samples, clamped to [-1, 1], as 16-bit ones.
std::vector<int16_t> ToSamples(const std::vector<float>& wave);

// False when the file could not be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
