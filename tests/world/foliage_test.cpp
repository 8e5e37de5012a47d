// Foliage: the foliage file and what it refuses, the copies a cell draws by its distance and
// the range, the hashes that place them, and the demo track's bushes (a golden image).
#include "world/environment/foliage.h"

#include "foundation/math/random.h"
#include "tests/world/environment_fixture.h"
#include "tools/demo_terrain.h"
#include "world/environment/sky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Writes the low byte first, so 0x40000000 lands as 00 00 00 40. The four bytes are overwritten in
// place and the vector never grows, so offset + 4 must lie within it.
void Put32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        bytes[offset + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

// A one-layer file: a triangle of three vertices, one variant, one run of two cells.
qzFoliageFile SmallFile() {
    qzFoliageFile file;
    qzFoliageLayerData layer;
    layer.mask = 7;
    layer.multiplier = 1;
    layer.seed = 5;
    layer.shader = "qzFoliage.QZS";
    // Vertices are raw bytes, 28 for each, so three take the 84 bytes that the offsets in the
    // damage test count on.
    layer.vertices.assign(3 * 28, 0);
    layer.indices = {0, 1, 2};
    // The first two numbers are the first index and the number of indices; their sum must not pass
    // the layer's three indices.
    layer.variants = {{0, 3, 0, 3}};
    file.layers.push_back(layer);
    // A run is its first cell and then one word for each cell from there on: cell 10 gets 1 and
    // cell 11 gets 2.
    file.runs.push_back({10, {1, 2}});
    return file;
}

}  // namespace

TEST(QzFoliageFile, AWholeFileReadsBackAndADamagedOneIsRefused) {
    const std::vector<uint8_t> bytes = EncodeFoliageFile(SmallFile());
    qzFoliageFile read;
    std::string error;
    ASSERT_TRUE(ReadFoliageFile(bytes.data(), bytes.size(), read, error)) << error;
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_EQ(read.layers[0].shader, "qzFoliage.QZS");
    EXPECT_EQ(read.layers[0].seed, 5);
    EXPECT_EQ(read.runs[0].second, (std::vector<uint16_t>{1, 2}));

    // Offsets in the small file: layer header at 8, name at 22 (13 bytes), vertices' count at
    // 35, indices' count at 39 + 84 = 123, variants' count at 133, runs' count at 153.
    const size_t vertexCount = 35;
    // Each offset is the one before plus a 4-byte count and its data: three 2-byte indices lead
    // from 123 to 133, and one variant of four 4-byte numbers leads from there to 153.
    const size_t indexCount = 123;
    const size_t variantCount = 133;
    const size_t runCount = 153;
    // The tail is the runs' count (4), the run's first cell and length (8) and two 16-bit words
    // (4), 169 bytes in all. If the layout changes, this stops the test before the damages land on
    // the wrong bytes.
    ASSERT_EQ(bytes.size(), runCount + 4 + 8 + 4);
    // Some values sit right at a limit. 0x40000000 vertices of 28 bytes come to exactly 0 in
    // 32-bit arithmetic, so the size has to be checked in a wider type. Index 3 is one past
    // vertices 0 to 2, and a run of two cells that starts on the map's last cell ends one past it.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"another magic", [](std::vector<uint8_t>& b) { b[3] = '2'; }},
        {"nine layers", [](std::vector<uint8_t>& b) { Put32At(b, 4, 9); }},
        {"more vertices than bytes",
         [&](std::vector<uint8_t>& b) { Put32At(b, vertexCount, 0x40000000u); }},
        {"more indices than bytes",
         [&](std::vector<uint8_t>& b) { Put32At(b, indexCount, 0xFFFFFFFFu); }},
        {"an index past the vertices", [&](std::vector<uint8_t>& b) { b[indexCount + 4 + 2] = 3; }},
        {"more variants than bytes", [&](std::vector<uint8_t>& b) { Put32At(b, variantCount, 3); }},
        {"a variant past the indices",
         [&](std::vector<uint8_t>& b) { Put32At(b, variantCount + 4 + 4, 6); }},
        {"more runs than bytes", [&](std::vector<uint8_t>& b) { Put32At(b, runCount, 3); }},
        {"a run past the map",
         [&](std::vector<uint8_t>& b) { Put32At(b, runCount + 4, 2048u * 2048u - 1u); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so a refusal can only come from that one change.
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged);
        EXPECT_FALSE(ReadFoliageFile(damaged.data(), damaged.size(), read, error));
        // The first damaged file meets a result that still holds the good file's layer, so this
        // also shows that a refusal clears what was there.
        EXPECT_TRUE(read.layers.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(QzFoliageFile, MutatedDemoFilesNeverReadOutsideTheirBytes) {
    const std::vector<uint8_t> original = EncodeFoliageFile(DemoFoliage());
    // The state starts from a fixed number and runs on through all the rounds, so each run of the
    // test makes the same 300 files.
    uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            // The position comes from the bits above the lowest eight and the new value from the
            // top eight. Two of the four changes may hit the same byte.
            bytes[(state >> 8) % bytes.size()] = static_cast<uint8_t>(state >> 24);
        }
        // Every third round also cuts the file, to a length from 0 up to one byte less than the
        // whole.
        if (round % 3 == 0) {
            bytes.resize((state >> 4) % bytes.size());
        }
        qzFoliageFile read;
        std::string error;
        // Either answer is accepted, as a changed byte may be harmless. A file that does read must
        // still keep its variants within the indices, since drawing relies on those ranges.
        if (ReadFoliageFile(bytes.data(), bytes.size(), read, error)) {
            for (const qzFoliageLayerData& layer : read.layers) {
                for (const auto& variant : layer.variants) {
                    EXPECT_LE(variant[0] + variant[1], static_cast<int32_t>(layer.indices.size()));
                }
            }
        }
    }
}

// The expected number is (word & mask), shifted and multiplied, times the range over the distance
// in cells, truncated. Word 3 with range 10 at (6, 8) is 30 / 10. The camera's own cell, at
// distance zero, draws nothing, and 0xFFF3 counts as 3 under the mask 7.
TEST(QzFoliageCopies, CopiesFallOffWithTheDistanceAndNeedARange) {
    const struct {
        const char* what;
        uint16_t word;
        int32_t range;
        int32_t dx;
        int32_t dz;
        uint16_t copies;
    } cases[] = {
        {"no range", 3, 0, 1, 1, 0},
        {"the camera's own cell", 3, 10, 0, 0, 0},
        {"the camera's own cell, nothing growing", 0, 10, 0, 0, 0},
        {"next to the camera, diagonally", 3, 10, 1, 1, 21},  // 30 / 1.414
        // The refined bit-trick root lies a hair below 1/10: 30 / 10 truncates to 2.
        {"ten cells away", 3, 10, 6, 8, 2},
        {"far away", 3, 10, 100, 0, 0},
        {"the density's bits only", 0xFFF3, 10, 1, 1, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FoliageCopies(c.word, 7, 0, 1, c.range, c.dx, c.dz), c.copies);
    }
    // Shift and multiplier scale the density (in 16 bits); 12 x the root of 1 truncates to 11.
    EXPECT_EQ(FoliageCopies(1, 7, 2, 3, 1, 1, 0), 11);
    // The density is again (1 << 2) * 3 = 12. Times 100 that makes 1200, and a root slightly below
    // 1 brings it to 1199 after truncation.
    EXPECT_EQ(FoliageCopies(1, 7, 2, 3, 100, 1, 0), 1199);
    EXPECT_EQ(FoliageHash(0), 2.0f);
    // The hash stays in [2, 4), the floats that share one exponent. Negative keys and the largest
    // key must land there too, while key 0 gives the lower end exactly.
    for (int32_t key : {1, -7, 123456, 0x7FFFFFFF}) {
        EXPECT_GE(FoliageHash(key), 2.0f);
        EXPECT_LT(FoliageHash(key), 4.0f);
    }
    EXPECT_NEAR(FoliageReciprocalSqrt(4.0f), 0.5f, 1e-4f);
}

class FoliageTest : public EnvironmentTest {
protected:
    // The variables are global and outlive the test. The first test below counts on starting
    // without a range, so one set by another test must not stay behind.
    void TearDown() override {
        g_Variables.Set(u"FoliageRange", u"");
        EnvironmentTest::TearDown();
    }
};

TEST_F(FoliageTest, NothingGrowsWithoutARangeOrInAnotherPassAndALayerWithoutVariantsDrawsNothing) {
    Load(DemoTrackWorld());
    qzFastFoliage foliage(&world_->SceneVariables());
    foliage.Build(DemoFoliage());
    ASSERT_EQ(foliage.LayerCount(), 1);
    qzCamera camera;
    LookAt(camera, {1600.0f, 120.0f, -200.0f}, {1600.0f, 0.0f, 400.0f});
    qzRender message;
    message.camera = &camera;
    message.pass = 1;
    // The pass number and its mask describe the same pass and are changed together before each
    // draw below.
    message.passMask = RenderPassMask(1);
    video_->BeginScene();
    foliage.OnRender(&message);
    EXPECT_EQ(foliage.DrawnCopies(), 0);
    // The range is set after Build and the next draw already follows it, so a new range needs no
    // rebuild.
    g_Variables.Set(u"FoliageRange", u"60");
    foliage.OnRender(&message);
    const int32_t drawn = foliage.DrawnCopies();
    // A real number of copies here gives the later zeros their meaning: they also show that the
    // count is that of the last draw and not a running total.
    EXPECT_GT(drawn, 50);
    message.pass = 0;
    message.passMask = RenderPassMask(0);
    foliage.OnRender(&message);
    EXPECT_EQ(foliage.DrawnCopies(), 0);
    message.pass = 1;
    message.passMask = RenderPassMask(1);
    // The pass is back at 1 and the range is still set, so only the missing variants can explain
    // the zero that follows.
    foliage.LayerAt(0).variants.clear();
    foliage.OnRender(&message);
    EXPECT_EQ(foliage.DrawnCopies(), 0);
    video_->EndScene();
}

TEST(QzFastFoliageMap, KeepsTheLastWordWrittenToACellAndReadsUnwrittenCellsAsZero) {
    qzFoliageFile file = SmallFile();
    // Cell 11 is written twice (the later 8 has no bit under the mask 7), cell 12 is written 0,
    // and the last run ends on the map's last cell.
    file.runs.push_back({11, {8, 0, 3}});
    file.runs.push_back({2048u * 2048u - 1u, {5}});
    // No scene variables are needed, as this test only builds the map and reads it and never
    // draws.
    qzFastFoliage foliage(nullptr);
    // Reading a word before Build must work too and gives 0.
    EXPECT_EQ(foliage.Word(10, 0), 0);
    foliage.Build(file);
    // A cell's number is row * 2048 + column, so 2048 * 2048 - 1 is (2047, 2047). Coordinates off
    // the map read as 0 on either side, and (10, 1) shows that the row counts.
    const struct {
        int32_t column, row;
        uint16_t word;
    } cases[] = {{10, 0, 1}, {11, 0, 8},      {12, 0, 0},   {13, 0, 3}, {9, 0, 0},
                 {10, 1, 0}, {2047, 2047, 5}, {2048, 0, 0}, {-1, 0, 0}, {0, 2048, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(foliage.Word(c.column, c.row), c.word) << c.column << ", " << c.row;
    }
    // Only cells with a bit under the layer's mask can grow: 10, 13 and the last one.
    EXPECT_EQ(foliage.LayerAt(0).cells.size(), 3u);
}

TEST_F(FoliageTest, ARefusedFileLeavesTheFoliageEmpty) {
    std::vector<uint8_t> bytes = EncodeFoliageFile(SmallFile());
    // Three bytes short, the file breaks off inside its only run, after the layer has been read
    // whole. The layer must not remain in the foliage all the same.
    bytes.resize(bytes.size() - 3);
    WriteWorld("Terrain/Broken.QZF", bytes);
    Load(DemoTrackWorld());
    qzFastFoliage foliage(&world_->SceneVariables());
    EXPECT_FALSE(foliage.Load(u"Terrain\\Broken.QZF"));
    EXPECT_FALSE(foliage.Load(u"Terrain\\Missing.QZF"));
    EXPECT_EQ(foliage.LayerCount(), 0);
    EXPECT_EQ(foliage.Word(10, 0), 0);
}

TEST_F(FoliageTest, BushesGrowInsideTheDemoTracksLoop) {
    // Without a range no copies are drawn and the image would show no bushes.
    g_Variables.Set(u"FoliageRange", u"60");
    TestWorld world = DemoTrackWorld();
    Load(world);
    Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
    // The world must be loaded first, because the foliage takes its scene variables. Like the sky,
    // it is handed to the manager and not deleted here.
    auto* foliage = new qzFastFoliage(&world_->SceneVariables());
    foliage->Build(DemoFoliage());
    Manager()->AddEntity(foliage);
    qzCamera camera;
    LookAt(camera, {1500.0f, 90.0f, -150.0f}, {1650.0f, 0.0f, 500.0f});
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "foliage_demo_bushes");
}
