// The presentation actions' records in damaged mission scripts: the demo scripts that hold them,
// cut short, with absurd words written over them and with bits flipped, read under the
// sanitizers with every creator known (the mission script fuzz entry's reader).
#include "fuzz/mission_script_fuzz_entries.h"
#include "mission_actions/presentation_registration.h"
#include "race/rules/finish.h"
#include "tests/log_capture.h"
#include "tools/demo_missions.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(DamagedScriptTest, DamagedActionRecordsReadSafely) {
    RegisterPresentationActions();
    RegisterRaceRules();
    const std::vector<Bytes> seeds = {FinaleMission(), DemoRaceMission()};
    uint32_t random = 54321;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    auto run = [](const Bytes& bytes) { mission_fuzz::MissionScript(bytes.data(), bytes.size()); };
    LogCapture quiet;
    for (const Bytes& seed : seeds) {
        ASSERT_GT(seed.size(), 100u);
        run(seed);
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            run(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1u}) {
            for (size_t at = 3; at + 4 <= seed.size(); at += 16) {
                Bytes bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                run(bytes);
            }
        }
        for (int round = 0; round < 64; ++round) {
            Bytes bytes = seed;
            for (int flips = 1 + static_cast<int>((next() >> 16) % 4); flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            run(bytes);
        }
    }
}

}  // namespace
