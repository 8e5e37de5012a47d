// The drawing fixture of the environment tests: a headless device at 128 x 96 with the demo
// data's effects, the demo sky set and dome in the temporary data folder, and a client world
// on the demo track (the track builder's environment objects included) seen from a chosen spot.
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/golden_image.h"
#include "tests/world/world_fixture.h"
#include "tools/demo_environment.h"
#include "tools/demo_meshes.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

class EnvironmentTest : public WorldTest {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 96;

    void SetUp() override {
        WorldTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        shaderFolders_ = g_ShaderFactory.folders;
        textureFolders_ = g_TextureFactory.folders;
        g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite",
                                   u"Shaders\\Utils"};
        g_TextureFactory.folders = {u"Textures"};
        const std::filesystem::path demo =
            std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders";
        std::filesystem::copy(demo, "Shaders", std::filesystem::copy_options::recursive);
        RegisterTextureDecoders();
        std::string failed;
        ASSERT_TRUE(WriteDemoSkySet(".", failed)) << failed;
        WriteWorld("Models/Sky.QZM", MakeDemoSkyDome().ToBytes());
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
            g_TextureFactory.folders = textureFolders_;
            video_.reset();
            window_.reset();
        }
        // Back to what they read when not set.
        g_Variables.Set(u"ReflectionQuality", u"0");
        g_Variables.Set(u"ReflectionDepth", u"1");
        WorldTest::TearDown();
    }

    void Load(const TestWorld& world) {
        WriteWorld("Maps/Test.QZW", EncodeWorld(world));
        world_ = std::make_unique<qzClientWorld>(&level, video_.get(), false);
        world_->CreateSceneObjects(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world_);
        }
    }

    qzEntityManager* Manager() { return level.entityManager; }

    std::vector<uint32_t> Draw(qzCamera& camera, int32_t passCount = 2) {
        qzRender view;
        view.camera = &camera;
        video_->BeginScene();
        world_->CollectAndRender(&view, 0, passCount, &world_->RenderQueue());
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // A camera standing at `eye` and looking at `target`.
    static void Aim(qzCamera& camera, const qzVector3& eye, const qzVector3& target) {
        const qzVector3 d = target - eye;
        const float yaw = std::atan2(d.x, -d.z);
        const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
        qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
        QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f}, pitch);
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
    std::vector<qzSharedString> textureFolders_;
};
