// The online service's readers over damaged input: the seed lobby files and service streams
// whole, cut at many lengths and with flipped bits, under the sanitizers.
#include "fuzz/online_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tests/net/online/service_test_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

// Runs the fuzz entries as ordinary tests over damaged copies of the corpus seeds. Each test names
// a corpus folder and an entry; a shared driver loads the folder's files as raw bytes and calls
// the entry with shortened and bit-flipped copies. The driver checks nothing after a call, so a
// failure has to come from the entry itself or from the sanitizers. The fixture puts two global
// variables back afterwards.
std::vector<std::vector<uint8_t>> Seeds(const char* folder) {
    const std::filesystem::path corpus =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / folder;
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void Mutate(const char* folder, const std::function<void(const uint8_t*, size_t)>& entry) {
    const std::vector<std::vector<uint8_t>> seeds = Seeds(folder);
    ASSERT_FALSE(seeds.empty());
    // A fixed start value gives the same number sequence in each run.
    uint32_t random = 1618;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        // An empty seed would make the modulo by bytes.size() below divide by zero.
        ASSERT_FALSE(seed.empty());
        // The step grows with the seed, which caps the prefixes at 30: 20 bytes are cut at each
        // length from 0 to 20, 300 bytes at 0, 11, 22 and so on up to 297.
        for (size_t cut = 0; cut <= seed.size(); cut += 1 + seed.size() / 30) {
            entry(seed.data(), cut);
        }
        for (int round = 0; round < 100; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four flips; two that hit the same bit cancel out.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            entry(bytes.data(), bytes.size());
        }
    }
}

class OnlineFuzz : public service_test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        writePath_ = g_Variables.Get(u"WritePath").Text();
        testBuild_ = g_Variables.Get(u"TESTBUILD").Text();
    }
    void TearDown() override {
        g_Variables.Set(u"WritePath", writePath_, true);
        g_Variables.Set(u"TESTBUILD", testBuild_, true);
        OnlineTest::TearDown();
    }
    qzSharedString writePath_;
    qzSharedString testBuild_;
};

TEST_F(OnlineFuzz, DamagedLobbyFilesKeepTheFiltersInRange) {
    LogCapture quiet;
    Mutate("lobby_file", online_fuzz::LobbyFile);
}

TEST_F(OnlineFuzz, DamagedServiceStreamsKeepTheClientConsistent) {
    LogCapture quiet;
    Mutate("service_stream", online_fuzz::ServiceStream);
}

}  // namespace
