// The world file reader over damaged files: the sample world, an empty one and a network-heavy
// one, with a fixed set of mutations (cuts, absurd counts, flipped bits), under the sanitizers.
#include "fuzz/world_file_fuzz_entry.h"
#include "tests/log_capture.h"
#include "tools/world_file_writer.h"

#include <gtest/gtest.h>

namespace {

// Every run reads the file; the client world loads it on the seed, every cut and one run in
// eight of the others (each load makes a physics world, the slow part).
void RunMutations(const std::vector<std::vector<uint8_t>>& seeds) {
    uint32_t random = 8765;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    uint32_t runs = 0;
    auto run = [&runs](const std::vector<uint8_t>& bytes, bool always = false) {
        world_fuzz::WorldFile(bytes.data(), bytes.size(), always || runs++ % 8 == 0);
    };
    for (const std::vector<uint8_t>& seed : seeds) {
        run(seed, true);
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 48) {
            run({seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut)}, true);
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u, 0x7F800000u, 3u}) {
            for (size_t at = 0; at + 4 <= seed.size(); at += 3) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                run(bytes);
            }
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            run(bytes);
        }
    }
}

TEST(WorldFileFuzz, DamagedWorldsNeitherCrashNorBreakTheReadersPromises) {
    LogCapture quiet;  // the refusals are expected; keep them off the terminal
    TestWorld roads;
    for (uint32_t i = 0; i < 12; ++i) {
        roads.firstNetwork.push_back({{float(i), 0, float(i * i)}, {(i + 1) % 12, (i + 5) % 12}});
        roads.pathNodes.push_back({{float(i), 1, 0}, {(i + 3) % 12}});
    }
    RunMutations({EncodeWorld(SampleWorld()), EncodeWorld(TestWorld{}), EncodeWorld(roads)});
    ShutdownPhysics();  // the client world's load steps registered it
}

}  // namespace
