// The disk cache of translated programs: a second translation of the same request reads the
// stored entry; damaged, stale and foreign entries are ignored and written again.
#include "platform/d3d/translation_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

namespace d3d = qz::platform::d3d;

// Holds one pixel shader request and a cache folder with a random name, so no entry of an earlier
// run can be found there. Tests change the request, the include text or the stored bytes, then see
// through Translate whether the entry was used.
class TranslationCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder = std::filesystem::temp_directory_path() /
                 ("qz_cache_" + std::to_string(seed()) + std::to_string(seed()));
        request.stage = d3d::ShaderStage::kPixel;
        request.source =
            "#include \"tint.hlsli\"\nfloat4 main(float4 c : COLOR0) : COLOR { return c * Tint; "
            "}";
        request.sourceName = "tint.hlsl";
        request.target = "ps_2_0";
        request.macros = {{"PS20", "1"}};
        // Reads includeText when it is called, so a test changes the include by assigning the
        // member, without touching the request.
        request.include = [this](const std::string& name, std::string& text) {
            if (name != "tint.hlsli") {
                return false;
            }
            text = includeText;
            return true;
        };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Makes a new cache object for each call, so nothing held in the object can pass for a stored
    // entry. The checks on the output apply to fresh and to stored results alike.
    bool Translate(bool& fromCache) {
        d3d::TranslationCache cache(folder.string());
        d3d::TranslatedStage out;
        std::string errors;
        const bool ok = d3d::TranslateHlslCached(request, &cache, out, errors, &fromCache);
        EXPECT_TRUE(ok) << errors;
        EXPECT_TRUE(errors.empty()) << errors;
        EXPECT_NE(out.glsl.find("ps_c"), std::string::npos);
        EXPECT_EQ(out.constants.size(), 1u);
        return ok;
    }

    // The path follows from the request as it is now, so change the request only when another
    // entry is meant.
    std::vector<char> EntryBytes() {
        std::ifstream file(d3d::TranslationCache(folder.string()).PathFor(request),
                           std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // Truncates first, so that no tail of a longer old entry survives behind shorter bytes.
    void WriteEntry(const std::vector<char>& bytes) {
        std::ofstream file(d3d::TranslationCache(folder.string()).PathFor(request),
                           std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
    d3d::TranslateRequest request;
    std::string includeText = "float4 Tint;\n";
};

TEST_F(TranslationCacheTest, SecondTranslationReadsTheEntry) {
    // Starts as true so that the first check proves the call has set it.
    bool fromCache = true;
    ASSERT_TRUE(Translate(fromCache));
    EXPECT_FALSE(fromCache);
    ASSERT_TRUE(Translate(fromCache));
    EXPECT_TRUE(fromCache);
    // Another define is another entry.
    request.macros[0].value = "0";
    ASSERT_TRUE(Translate(fromCache));
    EXPECT_FALSE(fromCache);
}

TEST_F(TranslationCacheTest, ChangedIncludesMakeTheEntryStale) {
    bool fromCache = false;
    ASSERT_TRUE(Translate(fromCache));
    // The request's own fields stay the same; only the text behind the include differs. Other is
    // not used by the shader, so the single constant that Translate expects still holds.
    includeText = "float4 Tint;\nfloat4 Other;\n";
    ASSERT_TRUE(Translate(fromCache));
    EXPECT_FALSE(fromCache);
    ASSERT_TRUE(Translate(fromCache));
    EXPECT_TRUE(fromCache);
}

TEST_F(TranslationCacheTest, DamagedEntriesAreIgnoredAndRewritten) {
    bool fromCache = false;
    ASSERT_TRUE(Translate(fromCache));
    const std::vector<char> good = EntryBytes();
    // Makes sure that the first 20 bytes below are a cut entry and not a whole one.
    ASSERT_GT(good.size(), 40u);
    std::vector<std::vector<char>> damaged = {{}, {good.begin(), good.begin() + 20}};
    auto flipped = good;
    // One changed bit in the middle, with the length left as it was.
    flipped[good.size() / 2] ^= 0x20;
    damaged.push_back(flipped);
    auto longer = good;
    // One byte too many: intact contents with something behind them are refused too.
    longer.push_back(0);
    damaged.push_back(longer);
    for (const auto& bytes : damaged) {
        WriteEntry(bytes);
        ASSERT_TRUE(Translate(fromCache));
        EXPECT_FALSE(fromCache) << bytes.size();
        // The rewritten entry must equal the first byte for byte, so anything that varies between
        // runs, such as a time, cannot go into an entry.
        EXPECT_EQ(EntryBytes(), good);
    }
}

TEST_F(TranslationCacheTest, MutatedEntriesNeverReadPastTheirBytes) {
    bool fromCache = false;
    ASSERT_TRUE(Translate(fromCache));
    const std::vector<char> good = EntryBytes();
    const uint64_t key = d3d::TranslationKey(request);
    std::mt19937 random(7);
    // The result is not checked, since a random byte may equal the one it replaces and leave the
    // entry whole. The point is that reading ends without a crash or, under a memory checker, a
    // report.
    for (int run = 0; run < 2000; ++run) {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        if (random() % 3 == 0) {
            // The new length is from 0 to one less than the old, so empty input occurs as well.
            bytes.resize(random() % bytes.size());
        }
        d3d::TranslatedStage stage;
        d3d::DeserializeTranslation(bytes.data(), bytes.size(), key, stage);
    }
    // A wrong key is a foreign entry.
    d3d::TranslatedStage stage;
    EXPECT_FALSE(d3d::DeserializeTranslation(reinterpret_cast<const uint8_t*>(good.data()),
                                             good.size(), key + 1, stage));
    EXPECT_TRUE(d3d::DeserializeTranslation(reinterpret_cast<const uint8_t*>(good.data()),
                                            good.size(), key, stage));
}

TEST_F(TranslationCacheTest, AnUnwritableFolderIsReportedNotFatal) {
    std::filesystem::create_directories(folder);
    // A plain file stands where the cache folder should be, so storing fails whatever rights the
    // user has.
    std::ofstream(folder / "file") << "x";
    d3d::TranslationCache cache((folder / "file").string());
    d3d::TranslatedStage out;
    std::string errors;
    // Called directly because Translate demands empty errors. Here the translation succeeds and
    // the text only says that it was not stored, so a filled errors string alone does not mean
    // failure.
    EXPECT_TRUE(d3d::TranslateHlslCached(request, &cache, out, errors));
    EXPECT_NE(errors.find("not cached"), std::string::npos);
}

}  // namespace
