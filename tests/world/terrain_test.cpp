// The landscape: the ring spacing of its grid, the grid's steps after the camera, the values
// it hands its effects, the world file's wish for it, and the demo track's hills (a golden
// image); the second rendering path's height field and its overhead bake.
#include "world/environment/terrain.h"

#include "model/physics/tri_mesh.h"
#include "tests/world/environment_fixture.h"
#include "tools/demo_terrain.h"
#include "video/formats/texture_file.h"
#include "video/shader_instance.h"
#include "world/environment/foliage.h"
#include "world/environment/sky.h"
#include "world/environment/wii_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

TEST(QzTerrainGrid, RingsWidenAwayFromTheCentre) {
    const struct {
        int32_t index;
        float distance;
    } cases[] = {{0, 0.0f},     {1, 1.0f},     {32, 32.0f},  {33, 34.0f},
                 {64, 96.0f},   {65, 100.0f},  {96, 224.0f}, {112, 352.0f},
                 {122, 512.0f}, {127, 672.0f}, {128, 704.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(TerrainRingDistance(c.index), c.distance) << "grid line " << c.index;
    }
}

TEST(QzTerrainGrid, TheGridRunsFromMinus704To672AndEveryCellHasTwoTriangles) {
    const std::vector<qzVector3> vertices = TerrainGridVertices();
    ASSERT_EQ(vertices.size(), 65536u);
    EXPECT_EQ(vertices.front(), (qzVector3{-704.0f, 0.0f, -704.0f}));
    EXPECT_EQ(vertices[255], (qzVector3{672.0f, 0.0f, -704.0f}));
    EXPECT_EQ(vertices.back(), (qzVector3{672.0f, 0.0f, 672.0f}));
    // The centre vertex (column 128, row 128) lies at the origin.
    EXPECT_EQ(vertices[128 * 256 + 128], (qzVector3{0.0f, 0.0f, 0.0f}));

    const std::vector<uint16_t> indices = TerrainGridIndices();
    ASSERT_EQ(indices.size(), 390150u);
    const std::vector<uint16_t> firstCell(indices.begin(), indices.begin() + 6);
    EXPECT_EQ(firstCell, (std::vector<uint16_t>{0, 256, 257, 0, 257, 1}));
    const std::vector<uint16_t> lastCell(indices.end() - 6, indices.end());
    EXPECT_EQ(lastCell, (std::vector<uint16_t>{65278, 65534, 65535, 65278, 65535, 65279}));
}

TEST(QzTerrainGrid, TheGridFollowsTheCameraInWholeStepsTruncatedTowardsZero) {
    EXPECT_EQ(TerrainGridOffset(300.0f, -300.0f), (qzVector3{16.0f, 0.0f, -16.0f}));
    EXPECT_EQ(TerrainGridOffset(255.0f, -255.0f), (qzVector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(TerrainGridOffset(-5000.0f, 512.0f), (qzVector3{-304.0f, 0.0f, 32.0f}));
}

class TerrainTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        if (IsSkipped() || !video_) {
            return;
        }
        std::string failed;
        ASSERT_TRUE(WriteDemoTerrain(".", failed)) << failed;
    }
    void TearDown() override {
        g_Variables.Set(u"TerrainHeight", u"");
        g_Variables.Set(u"WaterHeight", u"");
        EnvironmentTest::TearDown();
    }

    // The demo data's track: with the marks that ask for the landscape and the bushes.
    static TestWorld TrackWithTerrain() {
        TestWorld world = DemoTrackWorld();
        AddDemoLandscape(world);
        return world;
    }
};

// A texture without its CRC is given one by writing the file again when it loads; the shipped
// maps carry theirs, so loading the landscape never writes the data folder.
TEST_F(TerrainTest, TheBuiltMapsCarryTheirCrcSoLoadingThemWritesNothing) {
    const auto read = [](const char* name) {
        std::ifstream in(std::string("Terrain/") + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const char* const names[] = {"TerrainNormals.QZT", "TerrainSelect.QZT", "Diffuse0.QZT",
                                 "Normal0.QZT"};
    std::vector<std::vector<uint8_t>> before;
    for (const char* name : names) {
        before.push_back(read(name));
        ASSERT_GT(before.back().size(), 16u) << name;
        EXPECT_EQ(uint32_t{before.back()[7]} | uint32_t{before.back()[8]} << 8 |
                      uint32_t{before.back()[9]} << 16 | uint32_t{before.back()[10]} << 24,
                  TextureFileCrc(before.back().data(), before.back().size()))
            << name;
    }
    Load(DemoTrackWorld());
    qzFastTerrain terrain(&world_->SceneVariables());
    ASSERT_NE(terrain.Shader(), nullptr);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(read(names[i]), before[i]) << names[i];
    }
}

TEST_F(TerrainTest, ItHandsItsEffectsTheScaleAndTheSteps) {
    Load(DemoTrackWorld());
    qzFastTerrain terrain(&world_->SceneVariables());
    ASSERT_NE(terrain.Shader(), nullptr);
    ASSERT_NE(terrain.WaterShader(), nullptr);
    ASSERT_NE(terrain.Collision(), nullptr);
    EXPECT_TRUE(terrain.Collision()->GetIndices().empty());

    qzCamera camera;
    LookAt(camera, {300.0f, 100.0f, -300.0f}, {300.0f, 100.0f, -1300.0f});
    qzRender message;
    message.camera = &camera;
    // Pass 0 is no pass of theirs: nothing is drawn.
    message.pass = 0;
    message.passMask = RenderPassMask(0);
    terrain.OnRender(&message);
    EXPECT_EQ(terrain.GroundDraws(), 0);
    EXPECT_EQ(terrain.WaterDraws(), 0);

    // Undefined heights: the full height 16 x 256 and the water at 16 x 16.
    message.pass = 1;
    message.passMask = RenderPassMask(1);
    video_->BeginScene();
    terrain.OnRender(&message);
    video_->EndScene();
    EXPECT_EQ(terrain.GroundDraws(), 1);
    EXPECT_EQ(terrain.WaterDraws(), 1);
    EXPECT_EQ(terrain.Scale(), (qzVector3{16.0f, 4096.0f, 16.0f}));
    EXPECT_EQ(MatrixTranslation(terrain.GroundWorld()), (qzVector3{16.0f, 0.0f, -16.0f}));
    EXPECT_EQ(MatrixTranslation(terrain.WaterWorld()), (qzVector3{0.0f, 256.0f, 0.0f}));

    g_Variables.Set(u"TerrainHeight", u"40");
    g_Variables.Set(u"WaterHeight", u"-2");
    camera.SetPosition({400.0f, 100.0f, -400.0f});  // the same step
    video_->BeginScene();
    terrain.OnRender(&message);
    video_->EndScene();
    EXPECT_EQ(terrain.Scale(), (qzVector3{16.0f, 640.0f, 16.0f}));
    EXPECT_EQ(MatrixTranslation(terrain.WaterWorld()), (qzVector3{0.0f, -32.0f, 0.0f}));
}

TEST_F(TerrainTest, TheWorldFileAsksForTheLandscapeAndTheBushesWithTheLevelsOwnValues) {
    Load(TrackWithTerrain());
    auto* terrain =
        static_cast<qzFastTerrain*>(Manager()->FindEntityOfType(qzFastTerrain::kTypeId));
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->defaultHeight, 40.0f);
    EXPECT_EQ(terrain->defaultWaterHeight, -2.0f);
    auto* foliage =
        static_cast<qzFastFoliage*>(Manager()->FindEntityOfType(qzFastFoliage::kTypeId));
    ASSERT_NE(foliage, nullptr);
    EXPECT_EQ(foliage->defaultRange, 60);
    EXPECT_EQ(foliage->LayerCount(), 1);
}

TEST_F(TerrainTest, HillsRiseBeyondTheDemoTracksField) {
    Load(TrackWithTerrain());
    Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
    qzCamera camera;
    // From the field's corner over the grandstand's end, out to the hills and the lake.
    LookAt(camera, {3600.0f, 250.0f, 2000.0f}, {9000.0f, 150.0f, 6000.0f});
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "terrain_demo_hills");
}

TEST(QzDemoTerrain, TheFieldStaysUnderTheTrackAndTheHillsRiseBeyondIt) {
    EXPECT_LT(DemoTerrainHeight(0.0f, 0.0f), -1.0f);
    EXPECT_LT(DemoTerrainHeight(4700.0f, 2900.0f), -1.0f);
    EXPECT_GT(DemoTerrainHeight(6500.0f, 0.0f), 200.0f);
    EXPECT_LT(DemoTerrainHeight(8000.0f, 8000.0f), -32.0f);  // the lake, under the water
}

TEST_F(TerrainTest, TheSecondPathsFieldDrawsInItsStyleAndBakesAnOverheadView) {
    Load(DemoTrackWorld());
    qzWiiTerrain* terrain = new qzWiiTerrain(&level);
    Manager()->AddEntity(terrain);
    const qzWiiTerrainHeights heights = WiiTerrainHeights();
    qzWiiTerrain again(&level);  // every construction draws the table again
    EXPECT_NE(WiiTerrainHeights(), heights);

    qzCamera camera;
    LookAt(camera, {0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, -1000.0f});
    qzRender message;
    message.camera = &camera;
    message.pass = 0;
    message.passMask = 1;
    video_->BeginScene();
    terrain->OnRender(&message);  // no style override: nothing
    EXPECT_EQ(terrain->FieldTriangles(), 0);
    message.techniqueOverride = qzWiiTerrain::kFieldTechnique;
    terrain->OnRender(&message);
    EXPECT_EQ(terrain->FieldTriangles(), 7 * 7 * 2);

    // The bake draws the field from above into its first target; the view's own target is
    // current again afterwards.
    const size_t targets = video_->renderTargetStack.size();
    qzTexture* current = video_->GetRenderTarget();
    message.pass = qzWiiTerrain::kBakePass;
    message.passMask = RenderPassMask(qzWiiTerrain::kBakePass);
    message.techniqueOverride = 0;
    terrain->OnRender(&message);
    video_->EndScene();
    EXPECT_EQ(terrain->Bakes(), 1);
    EXPECT_EQ(video_->renderTargetStack.size(), targets);
    EXPECT_EQ(video_->GetRenderTarget(), current);
    std::vector<uint32_t> texels(256 * 256);
    ASSERT_TRUE(video_->ReadRenderTarget(terrain->Target(0), texels.data(),
                                         static_cast<uint32_t>(texels.size() * 4)));
    // The field's cells are opaque colours of their own.
    const auto coloured = std::count_if(texels.begin(), texels.end(), [](uint32_t texel) {
        return (texel >> 24) == 0xFF && texel != 0xFFFF00FFu;
    });
    EXPECT_GT(coloured, 1000);
}
