// The client world on a headless device, for the world's drawing tests: a window and a device
// of kWidth x kHeight, the demo shaders copied into the temporary data folder, and a world
// loaded step by step from a test world and drawn through its own queue.
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/world/world_fixture.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kWidth = 128;
inline constexpr int kHeight = 96;

// A camera standing at `eye` and looking at `target`.
inline void Aim(qzCamera& camera, const qzVector3& eye, const qzVector3& target) {
    const qzVector3 d = target - eye;
    const float yaw = std::atan2(-d.x, -d.z);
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

// One cube of 100 units a side in one colour, as a render mesh of the world file's layout.
inline qzWorldRenderMesh CubeMesh(uint32_t colour) {
    qzWorldRenderMesh mesh;
    mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}};
    qzWorldVertexStream stream;
    stream.stride = 28;
    const float s = 50.0f;
    const qzVector3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const qzVector3& n : normals) {
        // Two axes across the face.
        const qzVector3 u = std::fabs(n.y) > 0.5f ? qzVector3{1, 0, 0} : qzVector3{0, 1, 0};
        const qzVector3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        const uint32_t first = mesh.vertexCount;
        for (int corner = 0; corner < 4; ++corner) {
            const float a = (corner == 1 || corner == 2) ? s : -s;
            const float b = corner >= 2 ? s : -s;
            const qzVector3 p = n * s + u * a + v * b;
            const float floats[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            const size_t at = stream.bytes.size();
            stream.bytes.resize(at + 28);
            std::memcpy(&stream.bytes[at], floats, sizeof(floats));
            std::memcpy(&stream.bytes[at + 24], &colour, 4);
            ++mesh.vertexCount;
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            mesh.indices.push_back(first + i);
        }
    }
    mesh.streams.push_back(std::move(stream));
    return mesh;
}

class ClientWorldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        // The effects first: the device makes its line shader with the video mode.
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
            context.manager->Release();  // deletes the manager: the fixture releases a new one
            context.manager = new TestEntityManager;
            world_.reset();
            delete g_Engine.spriteRenderer;
            g_Engine.spriteRenderer = nullptr;
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            video_.reset();
            window_.reset();
        }
        g_Variables.Set(u"AlphaSorting", u"");
        g_Variables.Set(u"PostFX", u"");
        g_Variables.Set(u"WiiLighting", u"");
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

    // The camera behind the start line, at a driver's height, looking along the road.
    void AimAtStart(qzCamera& camera, float height = 60.0f, float back = 0.5f) {
        const qzWorldMarker* start = nullptr;
        for (const qzWorldMarker& marker : world_->markers) {
            if (marker.name.EqualsNoCase(u"START")) {
                start = &marker;
            }
        }
        ASSERT_NE(start, nullptr);
        const qzVector3 ahead = start->vector - start->position;
        const qzVector3 eye = start->position - ahead * back + qzVector3{0.0f, height, 0.0f};
        Aim(camera, eye, start->vector + qzVector3{0.0f, 20.0f, 0.0f});
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzClientWorld> world_;
    std::vector<qzSharedString> shaderFolders_;
};
