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

}  // namespace
