// The sound readers over damaged files: seeds of each format and a fixed set of mutations of
// them (cuts, absurd sizes, flipped bits), under the sanitizers.
#include "fuzz/sound_fuzz_entries.h"
#include "tools/sound_writers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Entry = std::function<void(const uint8_t*, size_t)>;

// No result is checked: an entry passes if it returns without a crash or a sanitizer report.
void Run(const Entry& entry, const std::vector<uint8_t>& bytes) {
    entry(bytes.data(), bytes.size());
}

void RunMutations(const Entry& entry, const std::vector<std::vector<uint8_t>>& seeds) {
    // The fixed seed gives the same mutations on each run, so a failure can be repeated. The
    // shifts below skip the generator's low bits, which repeat after short periods.
    uint32_t random = 4321;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        Run(entry, seed);
        // The added 1 keeps the step above zero for tiny seeds. A 44-byte seed has step 2 and is
        // cut at 0, 2 and so on up to 42.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            Run(entry, {seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut)});
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u}) {
            // Even offsets below 64 cover the size fields near the front, each value written
            // lowest byte first.
            for (size_t at = 0; at + 4 <= seed.size() && at < 64; at += 2) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                Run(entry, bytes);
            }
        }
        for (int round = 0; round < 64; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four flips; a bit picked twice is flipped back.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            Run(entry, bytes);
        }
    }
}

class SoundFuzz : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(format_fuzz::ScratchFile()); }
};

TEST_F(SoundFuzz, WavFile) {
    const std::vector<int16_t> tone = MakeTones({{440.0f, 0.01f}}, 22050, 2, 0.5f);
    // The third seed has a header and no samples.
    RunMutations(sound_fuzz::WavFile, {EncodeWav(tone, 22050, 2), EncodeWav(tone, 11025, 1, true),
                                       EncodeWav({}, 44100, 1)});
}

TEST_F(SoundFuzz, OggFile) {
    const std::vector<int16_t> tone = MakeTones({{440.0f, 0.05f}}, 22050, 1, 0.5f);
    RunMutations(sound_fuzz::OggFile, {EncodeOggVorbis(tone, 22050, 1, 0.1f)});
}

}  // namespace
