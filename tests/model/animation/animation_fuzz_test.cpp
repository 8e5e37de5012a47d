// The skeleton and animation readers over damaged files: seeds of each layout and a fixed set
// of mutations of them (cuts, absurd counts, flipped bits), under the sanitizers.
#include "fuzz/animation_fuzz_entries.h"
#include "tools/demo_figure.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Entry = std::function<void(const uint8_t*, size_t)>;

// The vector is exactly as long as the input, so a sanitizer can catch a read past its end. An
// empty input may come with a null pointer.
void Run(const Entry& entry, const std::vector<uint8_t>& bytes) {
    entry(bytes.data(), bytes.size());
}

// Nothing is asserted: a failure is a crash or a sanitizer report. Seeds must not be empty, since
// the bit flips take a remainder by their size.
void RunMutations(const Entry& entry, const std::vector<std::vector<uint8_t>>& seeds) {
    uint32_t random = 4321;
    // The fixed start repeats the same mutations in every run. The low bits of such a generator
    // repeat quickly, so callers shift them away.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        Run(entry, seed);
        // The step keeps the cuts to 24 at most: a seed of 240 bytes is cut every 11 bytes, from 0
        // to 231.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            Run(entry, {seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut)});
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u, 0x7F800000u}) {
            // Each value is written low byte first over every even offset near the start; `at + 4`
            // on the left keeps a short seed from wrapping the unsigned size.
            for (size_t at = 0; at + 4 <= seed.size() && at < 96; at += 2) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                Run(entry, bytes);
            }
        }
        for (int round = 0; round < 64; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four flips on a fresh copy, so damage does not pile up between rounds.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            Run(entry, bytes);
        }
    }
}

TEST(AnimationFuzz, SkeletonFile) {
    std::vector<SkeletonBoneRecord> bones = DemoFigureBones();
    RunMutations(animation_fuzz::SkeletonFile,
                 {EncodeSkeleton(bones, 3), EncodeSkeleton(bones, 1), EncodeSkeleton(bones, 4)});
}

TEST(AnimationFuzz, AnimationFile) {
    // Each frame has one key for each of the two names given below.
    const std::vector<AnimationFrameRecord> frames{{0.2f, {{{0, 0, 1}, {}}, {{1, 0, 0}, {}}}},
                                                   {0.0f, {{{0, 0, 2}, {}}, {{0, 1, 0}, {}}}}};
    RunMutations(animation_fuzz::AnimationFile,
                 {DemoWaveAnimation(), EncodeOlderAnimation({"Hips", "LegL"}, frames, 0.2f)});
}

}  // namespace
