// The deferred renderer draws the environment from its buffers: the sky dome, the pond, the
// landscape with its lake and the bushes, each through its own buffer-fill styles (golden
// images of the demo track with "LightingQuality" set).
#include "render/variants/fast_lighting.h"
#include "render/variants/fast_wii_lighting.h"
#include "tests/world/environment_fixture.h"
#include "tools/demo_terrain.h"
#include "world/environment/foliage.h"
#include "world/environment/sky.h"
#include "world/environment/water.h"

#include <gtest/gtest.h>

namespace {

class DeferredEnvironmentTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        if (IsSkipped() || !video_) {
            return;
        }
        std::string failed;
        ASSERT_TRUE(WriteDemoTerrain(".", failed)) << failed;
        g_Variables.Set(u"LightingQuality", u"1");
        g_Variables.Set(u"FoliageRange", u"60");
    }
    void TearDown() override {
        g_Variables.Set(u"LightingQuality", u"");
        g_Variables.Set(u"WiiLighting", u"");
        g_Variables.Set(u"ReflectionQuality", u"");
        g_Variables.Set(u"FoliageRange", u"");
        EnvironmentTest::TearDown();
    }

    // The demo track with its landscape, bushes and sky, drawn by the deferred renderer.
    void LoadTrack() {
        TestWorld world = DemoTrackWorld();
        AddDemoLandscape(world);
        Load(world);
        ASSERT_TRUE(world_->FastLighting() != nullptr || world_->FastWiiLighting() != nullptr);
        Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
        auto* foliage = new qzFastFoliage(&world_->SceneVariables());
        foliage->Build(DemoFoliage());
        Manager()->AddEntity(foliage);
        // As the game's frame does before it draws: the pond takes its reflection quality.
        qzEntity* pond = Manager()->FindEntityOfType(qzOcean::kTypeId);
        ASSERT_NE(pond, nullptr);
        float frameTime = 0.0f;
        SendMessageTo(pond, qzMessages::qzUpdate, &frameTime);
    }

    std::vector<uint32_t> DrawFrame(qzCamera& camera) { return Draw(camera, 21); }
};

// How many pixels of a picture are the fog colour that the composition shows where nothing was
// drawn (the demo's lighting parameters left at their defaults).
size_t FogPixels(const std::vector<uint32_t>& pixels, const qzFastLighting& lighting) {
    auto channel = [](float value) { return static_cast<uint32_t>(value * 255.0f + 0.5f); };
    const uint32_t fog = channel(lighting.fogColour[0]) << 16 |
                         channel(lighting.fogColour[1]) << 8 | channel(lighting.fogColour[2]);
    size_t count = 0;
    for (uint32_t pixel : pixels) {
        count += (pixel & 0xFFFFFFu) == fog ? 1u : 0u;
    }
    return count;
}

TEST_F(DeferredEnvironmentTest, TheSkyThePondTheHillsAndTheBushesAreDrawnFromTheBuffers) {
    LoadTrack();
    const qzFastLighting& lighting = *world_->FastLighting();
    const struct {
        const char* golden;
        qzVector3 eye;
        qzVector3 target;
    } views[] = {
        // From the field's corner over the grandstand's end, out to the hills and the lake.
        {"fast_lighting_hills", {3600.0f, 250.0f, 2000.0f}, {9000.0f, 150.0f, 6000.0f}},
        // Across the pond towards the shop front.
        {"fast_lighting_pond", kDemoPondCentre + qzVector3{-100.0f, 140.0f, -560.0f},
         kDemoShopFront + qzVector3{-400.0f, -300.0f, 0.0f}},
        // Down onto the patch of bushes inside the loop.
        {"fast_lighting_bushes", {1500.0f, 90.0f, -150.0f}, {1650.0f, 0.0f, 500.0f}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.golden);
        qzCamera camera;
        LookAt(camera, view.eye, view.target);
        const std::vector<uint32_t> pixels = DrawFrame(camera);
        ExpectGoldenImage(pixels, kWidth, kHeight, view.golden);
        EXPECT_EQ(FogPixels(pixels, lighting), 0u) << "the sky dome left a gap";
    }
}

// "ReflectionQuality" 1 gives the deferred renderer its reflection buffer: the pond mirrors the
// sky set's horizon, upside down (the horizon's light band at the far shore, the sky's deeper
// blue towards the near bank), and the shop's window its mirrored view.
TEST_F(DeferredEnvironmentTest, ReflectionQualityOneMirrorsTheSkyInThePond) {
    const qzVector3 eye = kDemoPondCentre + qzVector3{-100.0f, 140.0f, -560.0f};
    const qzVector3 target = kDemoShopFront + qzVector3{-400.0f, -300.0f, 0.0f};
    g_Variables.Set(u"ReflectionQuality", u"1");
    LoadTrack();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCamera camera;
    LookAt(camera, eye, target);
    const std::vector<uint32_t> reflecting = DrawFrame(camera);
    ExpectGoldenImage(reflecting, kWidth, kHeight, "fast_lighting_pond_reflection");
    // Down one column of the water, from the far shore to the near bank: darker and darker.
    auto red = [&](int y) {
        return (reflecting[static_cast<size_t>(y * kWidth + 40)] >> 16) & 0xFF;
    };
    EXPECT_GT(red(46), red(56));
    EXPECT_GT(red(56), red(66));
}

// The one-target deferred renderer fills its four buffers from the same surfaces: the sky dome
// and the water shine by themselves, the hills and the bushes take its lights. The pond's water
// is drawn from its own colour, whatever the programs drawn before it left in their registers.
TEST_F(DeferredEnvironmentTest, TheOneTargetRendererDrawsTheSkyTheWaterAndTheHills) {
    g_Variables.Set(u"WiiLighting", u"1");
    LoadTrack();
    ASSERT_NE(world_->FastWiiLighting(), nullptr);
    const struct {
        const char* golden;
        qzVector3 eye;
        qzVector3 target;
    } views[] = {
        {"fast_wii_lighting_hills", {3600.0f, 250.0f, 2000.0f}, {9000.0f, 150.0f, 6000.0f}},
        {"fast_wii_lighting_pond", kDemoPondCentre + qzVector3{-100.0f, 140.0f, -560.0f},
         kDemoShopFront + qzVector3{-400.0f, -300.0f, 0.0f}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.golden);
        qzCamera camera;
        LookAt(camera, view.eye, view.target);
        Draw(camera, 32);  // the first frame has no history of the camera: it blurs
        const std::vector<uint32_t> pixels = Draw(camera, 32);
        ExpectGoldenImage(pixels, kWidth, kHeight, view.golden);
    }
}

}  // namespace
