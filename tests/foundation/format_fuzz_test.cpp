// The format readers over damaged input: seeds of each format and a fixed set of mutations of
// them (bit flips, truncations, absurd counts), run under the sanitizers.
#include "fuzz/format_fuzz_entries.h"
#include "tests/foundation/archive_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Entry = std::function<void(const uint8_t*, size_t)>;

void Run(const Entry& entry, const std::string& bytes) {
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every seed as it is, then cut at a spread of lengths, with 32-bit fields overwritten by
// absurd values, and with bits flipped at pseudo-random places (a fixed sequence).
void RunMutations(const Entry& entry, const std::vector<std::string>& seeds) {
    uint32_t random = 12345;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::string& seed : seeds) {
        Run(entry, seed);
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            Run(entry, seed.substr(0, cut));
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00100000u}) {
            for (size_t at = 0; at + 4 <= seed.size() && at < 64; at += 4) {
                std::string bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<char>(absurd >> (8 * i));
                }
                Run(entry, bytes);
            }
        }
        for (int round = 0; round < 48 && !seed.empty(); ++round) {
            std::string bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^= static_cast<char>(1 << ((next() >> 16) % 8));
            }
            Run(entry, bytes);
        }
    }
}

class FormatFuzz : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(format_fuzz::ScratchFile()); }
};

TEST_F(FormatFuzz, TableArchive) {
    RunMutations(format_fuzz::TableArchive,
                 {archive_writer::TableArchive({{"a.txt", "alpha"}, {"Maps\\b.bin", "bravo!"}}),
                  archive_writer::TableArchive({{"x", std::string(300, 'x')}, {"y", ""}}, 64)});
}

TEST_F(FormatFuzz, SequentialArchive) {
    RunMutations(format_fuzz::SequentialArchive,
                 {archive_writer::SequentialArchive({"ABC", {}, "defgh", ""}),
                  archive_writer::SequentialArchive({std::string(100, 'q'), {}})});
}

TEST_F(FormatFuzz, LanguageTable) {
    RunMutations(format_fuzz::LanguageTable,
                 {archive_writer::LanguageTable({{u"KEY", u"Text \u0410"}, {u"7", u"seven  "}}),
                  archive_writer::LanguageTable({{u"ab", u"cd"}})});
}

}  // namespace
