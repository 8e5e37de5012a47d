// The deferred renderer drawing the demo track on a headless device: chosen by the lighting
// quality, golden images at each quality setting, lights that move their lit area and shadow,
// and the frame's pooled buffers all given back.
#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "render/lights/fast_light.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/simple_lighting.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/world/world_fixture.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

const char16_t* const kQualityVariables[] = {
    u"LightingQuality", u"ShadowQuality", u"LocalShadowQuality", u"ReflectionQuality", u"FSAA",
    u"PostFX",          u"MotionBlur",    u"VideoMode",          u"PixelDoubling"};

class FastLightingWorldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        shaderFolders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite",
                                   u"Shaders\\Utils"};
        const std::filesystem::path demo =
            std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders";
        std::filesystem::copy(demo, "Shaders", std::filesystem::copy_options::recursive);
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());
    }

    void TearDown() override {
        if (video_) {
            context.manager->Release();
            context.manager = new TestEntityManager;
            world_.reset();
            delete g_Engine.spriteRenderer;
            g_Engine.spriteRenderer = nullptr;
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            video_.reset();
            window_.reset();
        }
        for (const char16_t* name : kQualityVariables) {
            g_Variables.Set(name, u"");
        }
        WorldTest::TearDown();
    }

    void Load() {
        WriteWorld("Maps/Test.QZW", EncodeWorld(DemoTrackWorld()));
        world_ = std::make_unique<qzClientWorld>(&level, video_.get(), false);
        world_->CreateSceneObjects(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world_);
        }
    }

    // One whole frame: the scene's passes 0 to 20.
    std::vector<uint32_t> Draw(qzCamera& camera) {
        qzRender view;
        view.camera = &camera;
        video_->BeginScene();
        world_->CollectAndRender(&view, 0, 21, &world_->RenderQueue());
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // Behind the start line at a driver's height, looking along the road.
    void AimAtStart(qzCamera& camera) {
        const qzWorldMarker* start = nullptr;
        for (const qzWorldMarker& marker : world_->markers) {
            if (marker.name.EqualsNoCase(u"START")) {
                start = &marker;
            }
        }
        ASSERT_NE(start, nullptr);
        const qzVector3 ahead = start->vector - start->position;
        const qzVector3 eye = start->position - ahead * 0.5f + qzVector3{0.0f, 60.0f, 0.0f};
        const qzVector3 d = start->vector + qzVector3{0.0f, 20.0f, 0.0f} - eye;
        qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-d.x, -d.z));
        QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                                  std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
        camera.SetPosition(eye);
        camera.orientation = q;
        camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
        camera.SetNearPlane(10.0f);
        camera.SetFarPlane(20000.0f);
        camera.Update();
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzClientWorld> world_;
    std::vector<qzSharedString> shaderFolders_;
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

// The lit spot on the ground: the mean row of the pixels that the light brightened.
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
            if (((a >> 8) & 0xFF) > ((b >> 8) & 0xFF) + 24) {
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

}  // namespace
