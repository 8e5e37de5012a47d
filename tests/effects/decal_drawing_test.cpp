// Decals drawn by the decal renderer on the headless device with the demo's decal shader, over
// a tarmac-grey screen: two on flat ground (one turned by an eighth of a turn) and one on a
// slope that turns half away from the decal's direction. The picture is compared with its
// golden image (QZ_WRITE_GOLDEN=1 writes a missing one; look at it before committing it).
#include "effects/decals/wii_decal_renderer.h"

#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/effects/decal_fixture.h"
#include "tests/golden_image.h"
#include "tools/demo_menu_images.h"
#include "tools/sound_writers.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 16 x 16: an opaque dark L down the left side and along the bottom row band, a rust and slate
// checker elsewhere, so that the picture shows which way each decal's texture runs.
qzDemoImage OrientationPattern() {
    qzDemoImage image{16, 16, {}};
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t pixel = 0;
            if (x < 4 || y >= 12) {
                pixel = 0xFF141414u;
            } else if ((x / 4 + y / 4) % 2 == 0) {
                pixel = 0xCC9A3A1Au;
            } else {
                pixel = 0xCC2A4A8Au;
            }
            image.pixels.push_back(pixel);
        }
    }
    return image;
}

class DecalDrawing : public DecalTestBase {
protected:
    static constexpr int32_t kWidth = 128;
    static constexpr int32_t kHeight = 96;

    void SetUp() override {
        DecalTestBase::SetUp();
        SetCurrentVideoDevice(nullptr);
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        fs::create_directories("Textures/Particles");
        ASSERT_TRUE(WriteFileBytes("Textures/Particles/Pattern.QZT",
                                   TextureFileFromImage(OrientationPattern())));
        RegisterTextureDecoders();
        savedFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        device_ = std::make_unique<qzD3D9Video>();
        device_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(device_->Device(), nullptr);
        SetCurrentVideoDevice(device_.get());
    }
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        device_.reset();
        window_.reset();
        if (!savedFolders_.empty()) {
            g_TextureFactory.folders = savedFolders_;
        }
        DecalTestBase::TearDown();
    }

    decltype(g_TextureFactory.folders) savedFolders_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> device_;
};

TEST_F(DecalDrawing, MarksLieOnTheGroundTurnedAndPaledWhereTheSlopeTurnsAway) {
    // Flat ground for x up to 3.5; beyond it a slope whose normal is (-0.866, 0.5, 0), rising
    // through y = 0 at x = 7 and facing the camera.
    std::vector<MeshWorldLevel::Triangle> mesh = {
        {qzVector3{-12.0f, 0.0f, -8.0f}, {-12.0f, 0.0f, 8.0f}, {3.5f, 0.0f, 8.0f}},
        {qzVector3{-12.0f, 0.0f, -8.0f}, {3.5f, 0.0f, 8.0f}, {3.5f, 0.0f, -8.0f}},
        {qzVector3{5.0f, -3.464f, -8.0f}, {5.0f, -3.464f, 8.0f}, {9.0f, 3.464f, 8.0f}},
        {qzVector3{5.0f, -3.464f, -8.0f}, {9.0f, 3.464f, 8.0f}, {9.0f, 3.464f, -8.0f}}};
    level.Build(mesh);

    // The camera above and in front, looking down at the middle mark.
    qzCamera camera;
    const qzVector3 eye{0.0f, 9.0f, 11.0f};
    const qzVector3 d = qzVector3{0.0f, 0.0f, 0.0f} - eye;
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(d.x, -d.z));
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                              -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(200.0f);
    camera.Update();
    qzShaderVarSet scene;
    const qzMatrix viewProjection = MatrixMultiply(camera.view, camera.projection);
    scene.SetMatrix(scene.Declare(u"ViewProj", kShaderVarMatrix, false, true), viewProjection.m);

    qzWiiDecalRenderer marks;
    marks.Variables().SetParent(&scene);
    marks.SetLevel(&level);
    marks.Init(8);
    marks.SetTexture(u"Textures\\Particles\\Pattern.QZT");
    marks.SetShader(u"qzWiiDecal_Mod.QZS");
    ASSERT_NE(marks.Shader(), nullptr);
    ASSERT_TRUE(marks.Shader()->HasAllPrograms());
    ASSERT_TRUE(marks.BindTexture());

    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const qzVector3 up{0.0f, 1.0f, 0.0f};
    EXPECT_EQ(marks.AddDecal({-6.0f, 0.0f, 0.0f}, up, {4.0f, 4.0f, 0.2f}, 0.0f, white, white, 5.0f),
              0);
    EXPECT_EQ(
        marks.AddDecal({0.0f, 0.0f, 0.0f}, up, {4.0f, 4.0f, 0.2f}, 0.7853982f, white, white, 5.0f),
        1);
    EXPECT_EQ(marks.AddDecal({7.0f, 0.0f, 0.0f}, up, {4.0f, 4.0f, 0.2f}, 0.0f, white, white, 5.0f),
              2);

    device_->BeginScene();
    device_->Clear(kClearColour | kClearDepth, {0.36f, 0.37f, 0.39f, 1.0f}, 1.0f, 0);
    qzRender message;
    message.camera = &camera;
    message.pass = 5;
    message.passMask = RenderPassMask(5);
    const uint32_t drawsBefore = device_->drawCalls;
    SendMessageTo(&marks, qzMessages::qzRender, &message);
    EXPECT_EQ(device_->drawCalls - drawsBefore, 3u);
    device_->EndScene();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(device_->Device()->ReadBackBuffer(pixels));
    ExpectGoldenImage(pixels, kWidth, kHeight, "decal_marks");
}

}  // namespace
