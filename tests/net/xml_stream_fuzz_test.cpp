// The web services' XML reader over damaged replies: the seed replies whole, cut at many
// lengths and with flipped bits, under the sanitizers.
#include "fuzz/xml_stream_fuzz_entries.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Every file in the corpus folder is fed to the reader at up to 40 cut lengths, then 150 more
// times with one to four random bit flips. No result of Reply is compared here, so a failure has
// to show inside that call. The generator starts from a constant and its state runs on from seed
// to seed.
TEST(XmlStreamFuzz, DamagedRepliesKeepTheReaderConsistent) {
    LogCapture quiet;
    const std::filesystem::path corpus =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / "xml_stream";
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without seeds the loops below would not run and the test would pass having tried nothing.
    ASSERT_FALSE(seeds.empty());
    uint32_t random = 2718;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        // The flips take an index modulo the size, which must not be zero.
        ASSERT_FALSE(seed.empty());
        for (size_t cut = 0; cut <= seed.size(); cut += 1 + seed.size() / 40) {
            xml_stream_fuzz::Reply(seed.data(), cut);
        }
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            xml_stream_fuzz::Reply(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
