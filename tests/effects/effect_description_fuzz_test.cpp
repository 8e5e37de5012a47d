// The effect description reader over damaged texts: a description that uses every kind of
// element, cut short at many places and with bits flipped, under the sanitizers.
#include "fuzz/effect_description_fuzz_entries.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kSeed[] =
    "<?xml version=\"1.0\"?>\n"
    "<Effect Name=\"Seed\">\n"
    "  <SoundContainer Name=\"Pool\"><Wave File=\"a.wav\"/></SoundContainer>\n"
    "  <Group><Sound Start0=\"0.1\" Start1=\"0.6\" TTL=\"1\"/></Group>\n"
    "  <Null Start=\"0.5\"/>\n"
    "  <ParticleEmitter Start=\"1\"><Null/><Sound/></ParticleEmitter>\n"
    "  <MeshEmitter/><ExplodingMesh TTL=\"-1\"/>\n"
    "  <DestroyEffect FileName=\"FX\\*.xml\"/>\n"
    "</Effect>\n";

// There are no expectations here; a failure shows as a crash, a sanitizer report or a check inside
// the entry point.
TEST(EffectDescriptionFuzz, DamagedDescriptionsKeepTheReadersPromises) {
    LogCapture quiet;
    // The closing null is left out, so the reader has only the size to tell it where the text
    // ends.
    const std::vector<uint8_t> seed(kSeed, kSeed + sizeof(kSeed) - 1);
    auto run = [](const std::vector<uint8_t>& bytes) {
        effect_description_fuzz::DescriptionText(bytes.data(), bytes.size());
    };
    run(seed);
    // The first cut is 0: an empty text, whose data pointer may be null.
    for (size_t cut = 0; cut < seed.size(); cut += 7) {
        run({seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut)});
    }
    uint32_t random = 4321;
    // A fixed start value makes each run repeat the same damage. The shifts skip the low bits,
    // which repeat after short cycles in such a generator.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (int round = 0; round < 300; ++round) {
        // Each round damages a fresh copy with 1 to 4 flips, so damage never piles up.
        std::vector<uint8_t> bytes = seed;
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        run(bytes);
    }
}

}  // namespace
