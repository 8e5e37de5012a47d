// The vehicle type readers over damaged files: the demo cars' cache and description files with
// a fixed set of mutations (cuts, absurd counts, flipped bits), under the sanitizers.
#include "fuzz/car_type_fuzz_entries.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> DemoFile(const std::string& relative) {
    std::ifstream in(std::filesystem::path(QZ_DATA_DIR) / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Run>
void RunMutations(const std::vector<std::vector<uint8_t>>& seeds, Run run) {
    uint32_t random = 4321;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        ASSERT_FALSE(seed.empty());
        run(seed);
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 40) {
            run({seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut)});
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u, 0x7F800000u}) {
            for (size_t at = 0; at + 4 <= seed.size(); at += 5) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                run(bytes);
            }
        }
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            run(bytes);
        }
    }
}

TEST(CarTypeFuzz, DamagedCacheFilesKeepTheReadersPromises) {
    LogCapture quiet;
    RunMutations({DemoFile("Vehicles/Runner.QZC"), DemoFile("Vehicles/Hauler.QZC")},
                 [](const std::vector<uint8_t>& bytes) {
                     car_type_fuzz::CacheFile(bytes.data(), bytes.size());
                 });
}

// Inputs the fuzz target once stopped on, kept in its corpus: cache files with no forward gear
// and a ratio or none, which the reader takes as they are.
TEST(CarTypeFuzz, CorpusCacheFilesKeepTheReadersPromises) {
    LogCapture quiet;
    for (const char* name : {"no_forward_gear_short.QZC", "no_forward_gear_one_ratio.QZC"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes =
            DemoFile(std::string("../fuzz/corpus/car_cache/") + name);
        ASSERT_FALSE(bytes.empty());
        car_type_fuzz::CacheFile(bytes.data(), bytes.size());
        qzCarType type;
        type.LoadBinaryBytes(u"Fuzz.QZC", bytes);
        EXPECT_EQ(type.forwardGearCount, 0);
    }
}

TEST(CarTypeFuzz, DamagedDescriptionFilesKeepTheReadersPromises) {
    LogCapture quiet;
    RunMutations(
        {DemoFile("Vehicles/Runner/Properties.XML"), DemoFile("Vehicles/Hauler/Properties.XML")},
        [](const std::vector<uint8_t>& bytes) {
            car_type_fuzz::DescriptionFile(bytes.data(), bytes.size());
        });
}

}  // namespace
