// The deferred renderer drawing the demo track on a headless device: chosen by the lighting
// quality, golden images at each quality setting, lights that move their lit area and shadow,
// and the frame's pooled buffers all given back.
#include "foundation/console.h"
#include "foundation/math/quaternion.h"
#include "render/lights/fast_light.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/fast_wii_lighting.h"
#include "render/variants/perf_test.h"
#include "render/variants/simple_lighting.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_worlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char16_t* const kQualityVariables[] = {
    u"LightingQuality",   u"ShadowQuality", u"LocalShadowQuality",
    u"ReflectionQuality", u"FSAA",          u"PostFX",
    u"MotionBlur",        u"VideoMode",     u"PixelDoubling",
    u"WiiLighting",       u"RefFSAA",       u"TextureQuality",
    u"CarLighting"};

class FastLightingWorldTest : public ClientWorldTest {
protected:
    void TearDown() override {
        ClientWorldTest::TearDown();
        for (const char16_t* name : kQualityVariables) {
            g_Variables.Set(name, u"");
        }
        // An empty text reads as 0: the motion blur's variables go back to their defaults.
        g_Variables.Set(u"ShowMotion", u"0");
        g_Variables.Set(u"BlurPassCount", u"16");
        g_Variables.Set(u"BlurFactor", u"0.5");
    }

    void Load() { ClientWorldTest::Load(DemoTrackWorld()); }

    // One whole frame: the scene's passes 0 to 20, or all 32 as the game draws them.
    std::vector<uint32_t> Draw(qzCamera& camera, int32_t passCount = 21) {
        return ClientWorldTest::Draw(camera, passCount);
    }
};

TEST_F(FastLightingWorldTest, LightingQualityOneDrawsTheDemoTrackThroughTheDeferredRenderer) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    EXPECT_EQ(world_->Lighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    ASSERT_EQ(lighting.lights.size(), 1u) << "the demo track's sun";
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> pixels = Draw(camera);
    ExpectGoldenImage(pixels, kWidth, kHeight, "fast_lighting_demo_q1");
    EXPECT_EQ(lighting.counts.fills, 2);  // both layers
    EXPECT_EQ(lighting.counts.compositions, 2);
    EXPECT_EQ(lighting.counts.singleLights, 2) << "the sun lights both layers";
}

// How many different colours a picture holds: edges drawn against a sample grid show two,
// softened ones the shades between them as well.
size_t ColourCount(const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

TEST_F(FastLightingWorldTest, AntiAliasingSoftensTheEdgesOfTheDeferredImage) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> hard = Draw(camera);
    g_Variables.Set(u"FSAA", u"4");
    ASSERT_EQ(world_->FastLighting()->settings.front().antiAliasing, 4);
    const std::vector<uint32_t> soft = Draw(camera);
    ExpectGoldenImage(soft, kWidth, kHeight, "fast_lighting_demo_fsaa");
    EXPECT_GT(ColourCount(soft), ColourCount(hard) + 20) << "no edge was softened";
    g_Variables.Set(u"FSAA", u"0");
    EXPECT_EQ(Draw(camera), hard) << "the multisampled buffers stayed";
}

// The lit spot on the ground: the mean row of the pixels that the light brightened. The sunlit
// road already takes most of the light a pixel can hold, so the spot adds at most about 19 of
// green there.
struct LitArea {
    double centreY = 0.0;
    int32_t count = 0;
};

LitArea Brightened(const std::vector<uint32_t>& lit, const std::vector<uint32_t>& unlit) {
    LitArea area;
    double sum = 0.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t a = lit[static_cast<size_t>(y * kWidth + x)];
            const uint32_t b = unlit[static_cast<size_t>(y * kWidth + x)];
            if (((a >> 8) & 0xFF) > ((b >> 8) & 0xFF) + 12) {
                sum += y;
                ++area.count;
            }
        }
    }
    area.centreY = area.count > 0 ? sum / area.count : -1.0;
    return area;
}

TEST_F(FastLightingWorldTest, ASpotLightMovedBetweenTwoFramesMovesItsLitArea) {
    g_Variables.Set(u"LightingQuality", u"1");
    g_Variables.Set(u"ShadowQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> unlit = Draw(camera);
    ExpectGoldenImage(unlit, kWidth, kHeight, "fast_lighting_demo_shadows");  // the sun's baked map
    // A green spot light with a dynamic shadow, above the road ahead, pointing down.
    const qzVector3 forward = MatrixAxisZ(camera.view) * -1.0f;
    const qzVector3 ahead = camera.GetPosition() + forward * 400.0f;
    auto* light = new qzFastLight();
    light->SetLightType(qzFastLight::kSpot);
    light->position = ahead + qzVector3{120.0f, 300.0f, 0.0f};
    light->orientation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f);
    light->diffuseColour = {0.0f, 1.0f, 0.0f};
    light->diffuseIntensity = 3.0f;
    light->specularIntensity = 0.0f;
    light->farDistance = 1500.0f;
    light->outerAngle = 0.6f;
    light->innerAngle = 0.4f;
    light->shadows = 2;
    light->TurnOn();
    context.manager->AddEntity(light);
    ASSERT_EQ(lighting.lights.size(), 2u);
    const std::vector<uint32_t> left = Draw(camera);
    EXPECT_EQ(lighting.counts.singleLights, 3) << "the sun in both layers, the spot in the first";
    light->position = light->position + forward * 300.0f;  // further down the road
    light->UpdateParameters();
    const std::vector<uint32_t> right = Draw(camera);
    const LitArea first = Brightened(left, unlit);
    const LitArea second = Brightened(right, unlit);
    ASSERT_GT(first.count, 0) << "the light lit nothing";
    ASSERT_GT(second.count, 0);
    EXPECT_LT(second.centreY, first.centreY - 4.0) << "the lit area did not move up the screen";
    ExpectGoldenImage(left, kWidth, kHeight, "fast_lighting_spot_near");
    ExpectGoldenImage(right, kWidth, kHeight, "fast_lighting_spot_far");
    // Nothing stands between the light and the road: its shadow map must not darken it.
    light->shadows = 0;
    const LitArea unshadowed = Brightened(Draw(camera), unlit);
    EXPECT_GE(second.count, unshadowed.count * 9 / 10) << "the empty shadow map shadows the road";
}

// The sun is prepared while the track loads, before its objects are in the scene: its static
// shadow waits for them and is baked at the first frame. The map then holds the depths of the
// track seen from the sun, 1 - depth where a surface was drawn and 0 where nothing was.
TEST_F(FastLightingWorldTest, TheSunsStaticShadowIsBakedOnceTheTrackIsInTheScene) {
    g_Variables.Set(u"LightingQuality", u"1");
    g_Variables.Set(u"ShadowQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    ASSERT_EQ(lighting.lights.size(), 1u);
    qzFastLight& sun = *lighting.lights[0];
    ASSERT_NE(sun.cachedShadow, nullptr);
    EXPECT_TRUE(sun.StaticShadowPending());
    LogCapture log;
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera);
    EXPECT_FALSE(sun.StaticShadowPending());
    Draw(camera);
    EXPECT_EQ(log.Count(u"Rendering static shadow"), 1u) << "baked once";
    const size_t count =
        static_cast<size_t>(sun.shadowMapWidth) * static_cast<size_t>(sun.shadowMapHeight);
    std::vector<float> depths(count);
    ASSERT_TRUE(video_->ReadRenderTarget(sun.cachedShadow, depths.data(),
                                         static_cast<uint32_t>(count * sizeof(float))));
    size_t drawn = 0;
    size_t outside = 0;
    for (float depth : depths) {
        drawn += depth > 0.0f ? 1u : 0u;
        outside += depth < 0.0f || depth > 1.0f ? 1u : 0u;
    }
    EXPECT_GT(drawn, count / 20) << "the bake drew (almost) nothing";
    EXPECT_EQ(outside, 0u);
}

// Before its first bake the sun's orthographic shadow camera is fitted to the static scene it
// sees: the track's points in the camera's view space, reduced on the device to their minimum
// and maximum. The map then spans the track, not the 10000 units the light starts with.
TEST_F(FastLightingWorldTest, TheSunsShadowCameraIsFittedToTheTrackBeforeItsBake) {
    g_Variables.Set(u"LightingQuality", u"1");
    g_Variables.Set(u"ShadowQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLight& sun = *world_->FastLighting()->lights[0];
    const float startWidth = sun.orthoWidth;
    const float startHeight = sun.orthoHeight;
    LogCapture log;
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera);
    Draw(camera);
    EXPECT_EQ(log.Count(u"Rendering static shadow"), 1u);
    size_t measured = 0;
    for (const std::u16string& line : log.Lines()) {
        measured += line.starts_with(u"Min = ") || line.starts_with(u"Max = ") ||
                            line.starts_with(u"ShadowCalc took ")
                        ? 1u
                        : 0u;
    }
    EXPECT_EQ(measured, 3u) << "the bounds are measured once, before the bake";
    EXPECT_EQ(sun.boundsComputed, 1);
    // The sun stands high, so the flat track seen from it is nearly its own size: the fitted
    // map is smaller than the one it starts with, though not by much.
    EXPECT_LT(sun.orthoWidth * sun.orthoHeight, startWidth * startHeight * 0.9f);
    EXPECT_EQ(sun.nearDistance, 0.0f);
    EXPECT_GT(sun.farDistance, 0.0f);
    // Every point of the road's middle line lies inside the fitted camera.
    int32_t outside = 0;
    for (float along = 0.0f; along < DemoTrackLength(); along += 100.0f) {
        outside += sun.shadowCamera.frustum.ContainsPoint(DemoTrackPoint(along).position) ? 0 : 1;
    }
    EXPECT_EQ(outside, 0) << "the fitted shadow camera cuts the track off";
}

// The track builder means its sun to shine down at 55 degrees from the south-west; the light the
// loader makes from the built file must shine that way, from 4000 units back up its line through
// the track's centre.
TEST_F(FastLightingWorldTest, TheLoadedSunShinesTheWayTheTrackBuilderMeansIt) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    ASSERT_EQ(world_->FastLighting()->lights.size(), 1u);
    qzFastLight& sun = *world_->FastLighting()->lights[0];
    sun.UpdateParameters();
    const qzVector3 shines = sun.constants.direction;
    constexpr float kPi = 3.14159265358979f;
    const float down = std::asin(-shines.y) * 180.0f / kPi;
    EXPECT_NEAR(down, 55.0f, 0.1f);
    // Towards the north-east: 0.6 radians from north (+z) towards east (+x).
    EXPECT_NEAR(std::atan2(shines.x, shines.z), 0.6f, 0.002f);
    const qzVector3 back = sun.position + shines * 4000.0f;
    EXPECT_NEAR(back.x, 0.0f, 2.0f);
    EXPECT_NEAR(back.y, 0.0f, 2.0f);
    EXPECT_NEAR(back.z, 0.0f, 2.0f);
}

TEST_F(FastLightingWorldTest,
       ScreenCapWritesTheNextNumberedTgaAndRefusesTargetsTheDeviceCannotMake) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera);
    std::ofstream("ScreenCap0001.TGA") << "taken";
    LogCapture log;
    ASSERT_TRUE(lighting.ScreenCapture(64));
    std::ifstream file("ScreenCap0002.TGA", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(bytes.size(), 18u + 64u * 64u * 3u);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 64);
    EXPECT_EQ(bytes[16], 24);
    // The bottom row comes first: the road, darker than the sky of the top row.
    const uint8_t* bottom = &bytes[18 + 32 * 3];
    const uint8_t* top = &bytes[18 + (63 * 64 + 32) * 3];
    EXPECT_LT(bottom[0] + bottom[1] + bottom[2], top[0] + top[1] + top[2]);
    const int32_t tooLarge = video_->maxTextureWidth + 1;
    EXPECT_FALSE(lighting.ScreenCapture(tooLarge));
    EXPECT_FALSE(std::filesystem::exists("ScreenCap0003.TGA"));
    EXPECT_EQ(log.Count(u"SCREENCAP: the device cannot make a " + std::u16string(u"") +
                        std::u16string(FormatString(u"%d x %d", tooLarge, tooLarge).CStr()) +
                        u" capture with its buffers; nothing was captured"),
              1u);
    EXPECT_EQ(Draw(camera).size(), static_cast<size_t>(kWidth * kHeight)) << "frames go on";
}

TEST(MotionBlurPlan, PassesWeightsAndStepsFollowTheSampleCount) {
    struct Case {
        int32_t samples;
        float factor;
        int32_t passes;
        float weight;
        float step;
    };
    const Case cases[] = {
        {16, 0.5f, 4, 0.25f, 0.5f / 15.0f},  // the defaults
        {18, 0.5f, 5, 0.25f, 0.5f / 17.0f},  // 18 / 4 truncates to 4
        {16, 0.0f, 4, 0.25f, 0.0f},          // no blur, still four passes
        {8, 1.0f, 2, 0.5f, 1.0f / 7.0f},
        {2, 0.5f, 1, 1.0f, 0.5f / 3.0f},  // fewer than 4 samples count as 4
        {0, 0.5f, 1, 1.0f, 0.5f / 3.0f},
        {-5, 0.5f, 1, 1.0f, 0.5f / 3.0f},
    };
    for (const Case& c : cases) {
        const qzMotionBlurPlan plan = MotionBlurPlan(c.samples, c.factor);
        EXPECT_EQ(plan.passCount, c.passes) << c.samples;
        EXPECT_FLOAT_EQ(plan.weight, c.weight) << c.samples;
        EXPECT_FLOAT_EQ(plan.step, c.step) << c.samples;
    }
}

class FastWiiLightingWorldTest : public FastLightingWorldTest {
protected:
    qzFastWiiLighting& LoadWii() {
        g_Variables.Set(u"WiiLighting", u"1");
        g_Variables.Set(u"LightingQuality", u"1");  // the Wii setting wins
        Load();
        EXPECT_EQ(world_->Lighting(), nullptr);
        EXPECT_EQ(world_->FastLighting(), nullptr);
        return *world_->FastWiiLighting();
    }
};

TEST_F(FastWiiLightingWorldTest, DrawsTheDemoTrackFromItsFourBuffersAndLightsEveryLight) {
    ASSERT_NE(&LoadWii(), nullptr);
    qzFastWiiLighting& lighting = *world_->FastWiiLighting();
    ASSERT_EQ(lighting.Lights().size(), 1u) << "the demo track's sun";
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera, 32);  // the first frame has no history of the camera
    const std::vector<uint32_t> still = Draw(camera, 32);
    ExpectGoldenImage(still, kWidth, kHeight, "fast_wii_lighting_demo");
    EXPECT_EQ(lighting.counts.sceneTraversals, 32);
    EXPECT_EQ(lighting.counts.lightPasses, 1);
    EXPECT_EQ(lighting.counts.blurPasses, 4);
    EXPECT_FLOAT_EQ(lighting.MotionColour().r, 0.25f);

    // A second light in the sun's direction but dark: its pass runs and adds nothing.
    auto* dark = new qzFastLight();
    dark->SetLightType(qzFastLight::kDirectional);
    dark->orientation = lighting.Lights()[0].light->orientation;
    dark->diffuseIntensity = 0.0f;
    dark->specularIntensity = 0.0f;
    dark->TurnOn();
    context.manager->AddEntity(dark);
    ASSERT_EQ(lighting.Lights().size(), 2u);
    EXPECT_EQ(Draw(camera, 32), still);
    EXPECT_EQ(lighting.counts.lightPasses, 2);
    context.manager->RemoveEntity(dark, 0);
    EXPECT_EQ(lighting.Lights().size(), 1u);
    delete dark;
}

// The screen (128 x 96) is smaller than the 256 x 256 lookup textures: they are still drawn
// whole. The light texture's centre stands for a normal straight up, which the sun lights by
// the sine of its height; its far corner for a horizontal normal. The sky's sphere map is light
// blue at its centre.
TEST_F(FastWiiLightingWorldTest, TheLookupTexturesAreDrawnWholeOnAScreenSmallerThanThem) {
    qzFastWiiLighting& lighting = LoadWii();
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera, 32);
    auto read = [this](qzTexture* texture) {
        std::vector<uint32_t> texels(256 * 256);
        EXPECT_TRUE(video_->ReadRenderTarget(texture, texels.data(), 256 * 256 * 4));
        return texels;
    };
    auto red = [](uint32_t texel) { return static_cast<int32_t>((texel >> 16) & 0xFF); };
    const std::vector<uint32_t> light = read(lighting.Lights().at(0).texture.get());
    qzMatrix rotation = kIdentityMatrix;
    MatrixFromQuaternionRotation(rotation,
                                 QuaternionConjugate(lighting.Lights()[0].light->orientation));
    const float height = -MatrixAxisZ(rotation).y;
    ASSERT_GT(height, 0.1f) << "the demo sun shines from above";
    EXPECT_NEAR(red(light[128 * 256 + 128]), height * 255.0f, 3.0f);
    EXPECT_NE(light[250 * 256 + 250], light[128 * 256 + 128]);
    const std::vector<uint32_t> sky = read(lighting.ReflectionTexture());
    EXPECT_EQ(sky[250 * 256 + 250] & 0xFFFFFFu, 0xCCDEF2u) << "the sphere map's rim";
}

TEST_F(FastWiiLightingWorldTest, AMovingCameraBlursTheFrameAndShowMotionShowsTheMotionTarget) {
    LoadWii();
    qzFastWiiLighting& lighting = *world_->FastWiiLighting();
    qzCamera camera;
    AimAtStart(camera);
    Draw(camera, 32);
    const std::vector<uint32_t> still = Draw(camera, 32);
    // Half a car length sideways and a turn between two frames.
    AimAtStart(camera, 60.0f, 0.5f);
    camera.SetPosition(camera.GetPosition() + MatrixGetColumn0(camera.view) * 40.0f);
    QuaternionRotateLocalAxis(camera.orientation, {0.0f, 1.0f, 0.0f}, 0.08f);
    camera.Update();
    const std::vector<uint32_t> blurred = Draw(camera, 32);
    ExpectGoldenImage(blurred, kWidth, kHeight, "fast_wii_lighting_motion_blur");
    const std::vector<uint32_t> settled = Draw(camera, 32);  // the same pose again: no motion
    EXPECT_NE(blurred, settled) << "the motion did not blur";
    EXPECT_NE(settled, still);
    g_Variables.Set(u"ShowMotion", u"1");
    const std::vector<uint32_t> motion = Draw(camera, 32);
    EXPECT_TRUE(lighting.counts.showedMotion);
    EXPECT_EQ(lighting.counts.blurPasses, 0);
    EXPECT_NE(motion, settled);
}

size_t CountRates(const LogCapture& log) {
    size_t n = 0;
    for (const std::u16string& line : log.Lines()) {
        n += line.starts_with(u"FPS = ") ? 1u : 0u;
    }
    return n;
}

std::u16string Text(qzPropertyList list, const char16_t* name) {
    return std::u16string(list.Get(name).Text().View());
}

// What each step of LowerQuality changed, as a letter: F RefFSAA, L local shadows, V the
// reflection level, 1 to 3 texture quality, M motion blur, R reflections, D pixel doubling,
// P post effects, S shadows, Q lighting quality.
std::string LoweringSteps(qzPerfTest& test) {
    std::string steps;
    while (true) {
        const qzPerfTest::Settings before = test.settings;
        if (!test.LowerQuality()) {
            return steps;
        }
        const qzPerfTest::Settings& after = test.settings;
        const qzRenderSettings& a = after.record;
        const qzRenderSettings& b = before.record;
        steps += after.refFsaa != before.refFsaa                   ? 'F'
                 : a.localShadows != b.localShadows                ? 'L'
                 : after.reflectionLevel != before.reflectionLevel ? 'V'
                 : a.motionBlur != b.motionBlur                    ? 'M'
                 : a.thirdTarget != b.thirdTarget                  ? 'R'
                 : after.pixelDoubling != before.pixelDoubling     ? 'D'
                 : a.postEffects != b.postEffects                  ? 'P'
                 : a.globalShadows != b.globalShadows              ? 'S'
                 : a.highQuality != b.highQuality                  ? 'Q'
                                                  : static_cast<char>('0' + after.textureQuality);
        if (steps.size() > 64) {
            return steps;  // never ends
        }
    }
}

TEST(PerfTestSettings, LoweringGoesStepByStepAndTheVariablesSayWhatWasChosen) {
    qzPerfTest test(nullptr);
    qzPerfTest::Settings& s = test.settings;
    s.record.width = 1025;
    s.record.height = 769;
    s.record.highQuality = s.record.globalShadows = s.record.localShadows = 1;
    s.record.thirdTarget = s.record.thirdTargetInSeparatePasses = 1;
    s.record.postEffects = s.record.motionBlur = 1;
    s.reflectionLevel = s.refFsaa = 1;
    qzPropertyList best = test.QualityVariables(50.0f);
    EXPECT_EQ(Text(best, u"ReflectionQuality"), u"3");
    EXPECT_EQ(Text(best, u"RefFSAA"), u"1");
    EXPECT_EQ(Text(best, u"PixelDoubling"), u"0");
    EXPECT_EQ(Text(best, u"CarLighting"), u"0");
    EXPECT_EQ(Text(test.QualityVariables(39.0f), u"CarLighting"), u"2");

    EXPECT_EQ(LoweringSteps(test), "FLV123M123R123D123P123S123Q123");
    // Pixel doubling halved the odd size; the mode written doubles it back.
    EXPECT_EQ(s.record.width, 512);
    EXPECT_EQ(s.record.height, 384);
    qzPropertyList lowest = test.QualityVariables(10.0f);
    EXPECT_EQ(Text(lowest, u"VideoMode"), u"1024x768@32");
    EXPECT_EQ(Text(lowest, u"PixelDoubling"), u"1");
    EXPECT_EQ(Text(lowest, u"TextureQuality"), u"3");
    EXPECT_EQ(Text(lowest, u"LightingQuality"), u"0");
    EXPECT_EQ(Text(lowest, u"CarLighting"), u"3");
    EXPECT_FALSE(test.LowerQuality()) << "nothing is left to lower";
}

TEST_F(FastLightingWorldTest, DetectFirstRunMeasuresOnceWritesBothFilesAndKeepsTheFirstResult) {
    const std::filesystem::path models =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Models";
    std::filesystem::create_directories("Models");
    for (const char* name : {"PerfTest.QZM", "PerfTest2.QZM"}) {
        ASSERT_TRUE(std::filesystem::exists(models / name)) << "the build makes " << name;
        std::filesystem::copy_file(models / name, std::filesystem::path("Models") / name);
    }
    LogCapture log;
    ASSERT_TRUE(DetectGraphicsSettings(video_.get()));
    ASSERT_TRUE(std::filesystem::exists("PerfData.log"));
    ASSERT_TRUE(std::filesystem::exists("Config.cfg"));
    std::ifstream file("PerfData.log");
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(written.find("VAR VideoMode "), std::string::npos) << written;
    EXPECT_NE(written.find("VAR LightingQuality "), std::string::npos);
    // The chosen values are in effect at once.
    EXPECT_TRUE(g_Variables.Get(u"CarLighting").IsDefined());
    const size_t measured = CountRates(log);
    EXPECT_GE(measured, 1u);

    // The second run keeps the first result and measures nothing.
    std::filesystem::remove("Config.cfg");
    ASSERT_TRUE(DetectGraphicsSettings(video_.get()));
    EXPECT_EQ(CountRates(log), measured);
    EXPECT_FALSE(std::filesystem::exists("Config.cfg"));
    std::ifstream again("PerfData.log");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), written);
}

// Where an omni light should reach on the flat ground round the start line: each pixel's ray,
// unprojected on the CPU from the camera's own matrices, meets the ground plane; the light's
// share there is its diffuse colour times the cosine at the surface times the fall-off from its
// near distance over its range, as the light program says. -1 where the ray misses the ground.
std::vector<float> ExpectedLight(const qzCamera& camera, float groundHeight,
                                 const qzFastLight& light) {
    const qzMatrix inverse = MatrixInverse(MatrixMultiply(camera.view, camera.projection));
    std::vector<float> expected(static_cast<size_t>(kWidth * kHeight), -1.0f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float ndcX = (static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f;
            const float ndcY = 1.0f - (static_cast<float>(y) + 0.5f) / kHeight * 2.0f;
            const qzVector3 a = MatrixTransformPoint(inverse, {ndcX, ndcY, 0.0f}, 1.0f);
            const qzVector3 b = MatrixTransformPoint(inverse, {ndcX, ndcY, 0.5f}, 1.0f);
            const float t = (groundHeight - a.y) / (b.y - a.y);
            if (!(t > 0.0f)) {
                continue;
            }
            const qzVector3 ground = a + (b - a) * t;
            const qzVector3 offset = light.position - ground;
            const float distance = std::sqrt(Vector3LengthSquared(offset));
            const float fade = std::clamp(
                1.0f - (distance - light.nearDistance) / (light.farDistance - light.nearDistance),
                0.0f, 1.0f);
            const float cosine = std::max(offset.y / distance, 0.0f);
            expected[static_cast<size_t>(y * kWidth + x)] = light.diffuseIntensity * cosine * fade;
        }
    }
    return expected;
}

// A light standing above the road some way ahead lights the ground round its foot, where the
// CPU's unprojection of the same pixels says it reaches, and leaves the ground beyond its range
// as it was. The normal target's depth and "InvViewProj" give each pixel's world point in the
// light program: a point put in the wrong place (a flipped or transposed matrix, a mirrored
// screen row) lights the wrong pixels. The game's own camera lens (near 1, far 300000) is
// checked beside the test camera's, and a light out of the camera's reach draws its sphere.
TEST_F(FastLightingWorldTest, AnOmniLightAheadLightsTheGroundRoundItsFootAndNothingBeyondItsRange) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load();
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    ASSERT_EQ(lighting.lights.size(), 1u);
    lighting.lights[0]->TurnOff();  // the sunlit road would take the light's share in part
    struct Case {
        float nearPlane, farPlane;
        float ahead, aside;  // the light's foot from the camera, along the road and across it
    };
    const Case cases[] = {{10.0f, 20000.0f, 200.0f, 0.0f},
                          {1.0f, 300000.0f, 250.0f, 70.0f},
                          {1.0f, 300000.0f, 420.0f, -40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "near " << c.nearPlane << ", light " << c.ahead
                                        << " ahead, " << c.aside << " aside");
        qzCamera camera;
        AimAtStart(camera);
        camera.SetNearPlane(c.nearPlane);
        camera.SetFarPlane(c.farPlane);
        camera.Update();
        const std::vector<uint32_t> unlit = Draw(camera);
        // The view matrix's third row is the world direction the camera looks along.
        qzVector3 along{camera.view.m[8], 0.0f, camera.view.m[10]};
        along = along * (1.0f / std::sqrt(Vector3LengthSquared(along)));
        const qzVector3 across{-along.z, 0.0f, along.x};
        const float groundHeight = camera.GetPosition().y - 60.0f;  // AimAtStart's height
        qzVector3 foot = camera.GetPosition() + along * c.ahead + across * c.aside;
        foot.y = groundHeight;
        auto* light = new qzFastLight();
        light->SetLightType(qzFastLight::kOmni);
        light->position = foot + qzVector3{0.0f, 40.0f, 0.0f};
        light->diffuseColour = {1.0f, 1.0f, 1.0f};
        light->diffuseIntensity = 3.0f;
        light->specularIntensity = 0.0f;
        light->nearDistance = 10.0f;
        light->farDistance = 220.0f;
        light->TurnOn();
        context.manager->AddEntity(light);
        const std::vector<uint32_t> lit = Draw(camera);
        // Out of the camera's reach the light draws its sphere, else the whole screen.
        const float fromEye =
            std::sqrt(Vector3LengthSquared(light->position - camera.GetPosition()));
        EXPECT_EQ(light->volumeResult, fromEye > light->farDistance + c.nearPlane
                                           ? qzFastLight::kSphere
                                           : qzFastLight::kFullScreen);
        const std::vector<float> expected = ExpectedLight(camera, groundHeight, *light);
        int32_t reached = 0, missed = 0, beyond = 0, strayed = 0;
        double brightestShare = 0.0;
        size_t brightest = 0;
        for (size_t i = 0; i < lit.size(); ++i) {
            const int32_t gain = static_cast<int32_t>((lit[i] >> 8) & 0xFF) -
                                 static_cast<int32_t>((unlit[i] >> 8) & 0xFF);
            if (expected[i] > 0.15f) {
                ++reached;
                missed += gain <= 0 ? 1 : 0;
            } else if (expected[i] == 0.0f) {
                ++beyond;
                strayed += gain != 0 ? 1 : 0;
            }
            if (expected[i] > brightestShare) {
                brightestShare = expected[i];
                brightest = i;
            }
        }
        ASSERT_GT(reached, 100) << "the light's foot is not in view";
        ASSERT_GT(beyond, 100) << "no ground lies beyond the light's range";
        EXPECT_LE(missed, reached / 50) << "ground within the light's reach stayed dark";
        EXPECT_LE(strayed, beyond / 50) << "ground beyond the light's range was lit";
        const int32_t gainAtFoot = static_cast<int32_t>((lit[brightest] >> 8) & 0xFF) -
                                   static_cast<int32_t>((unlit[brightest] >> 8) & 0xFF);
        EXPECT_GT(gainAtFoot, 40) << "the ground under the light is hardly brighter";
        context.manager->DestroyEntity(light, 1);
    }
}

}  // namespace
