// Builds the demo data set's sounds from generated tones: "Start.ogg", a short rising chime
// that the demo plays at start, "Beep.wav", a short beep, and the race start's countdown:
// "3.wav", "2.wav" and "1.wav" short low pips, "0.wav" a longer high one. The folder is the
// argument.
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>
#include <string>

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
    return 0;
}
