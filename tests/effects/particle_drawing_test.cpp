// A burst of smoke drawn by the fast particle renderer on the headless device with the demo's
// particle shader and smoke texture, over a plain sky: the picture is compared with its golden
// image (QZ_WRITE_GOLDEN=1 writes a missing one; look at it before committing it).
#include "effects/particles/fast_particle_renderer.h"

#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/golden_image.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/shader_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QZ_DATA_DIR);

class ParticleDrawing : public TempFolderTest {
protected:
    static constexpr int32_t kWidth = 128;
    static constexpr int32_t kHeight = 96;

    // A skip ends SetUp before the window, the video device and the saved folder list exist, so
    // TearDown has to cope with all three being empty.
    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        // The copies go to relative paths, because the test later names the shader and the texture
        // without the data folder.
        for (const char* name : {"qzParticle.QZS", "qzParticle.vsh", "qzParticle.psh"}) {
            fs::copy_file(kData / "Shaders" / name, name);
        }
        fs::create_directories("Textures/Particles");
        fs::copy_file(kData / "Textures" / "Particles" / "Smoke.QZT",
                      "Textures/Particles/Smoke.QZT");
        RegisterTextureDecoders();
        // The folder list is global to the program. It is saved before it is narrowed to the one
        // folder, so that TearDown can put it back for later tests.
        savedFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
    }
    void TearDown() override {
        // The global pointer is cleared before the device it points to is destroyed, and the
        // device goes before the window whose mode it was set on.
        SetCurrentVideoDevice(nullptr);
        video_.reset();
        window_.reset();
        // GoogleTest runs TearDown after a skipped SetUp too. The saved list is then still empty,
        // and writing it back would wipe the global one.
        if (!savedFolders_.empty()) {
            g_TextureFactory.folders = savedFolders_;
        }
        TempFolderTest::TearDown();
    }

    decltype(g_TextureFactory.folders) savedFolders_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};

TEST_F(ParticleDrawing, ABurstOfSmokeRisesGrowsAndFades) {
    // The camera 120 units back from the burst, a little above it.
    qzCamera camera;
    const qzVector3 eye{0.0f, 36.0f, -120.0f};
    const qzVector3 target{0.0f, 30.0f, 0.0f};
    // Here d is (0, -6, 120). The camera looks along its own negative z, so the yaw is atan2(0,
    // -120), half a turn, and the pitch is atan2(-6, 120), about three degrees down.
    const qzVector3 d = target - eye;
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(d.x, -d.z));
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                              std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(2000.0f);
    camera.Update();

    qzShaderVarSet scene;
    // The renderer gets the camera matrices through this set, its parent. The set is declared
    // before the renderer and so outlives it.
    scene.SetMatrix(scene.Declare(u"View", kShaderVarMatrix, false, true), camera.view.m);
    scene.SetMatrix(scene.Declare(u"Proj", kShaderVarMatrix, false, true), camera.projection.m);

    qzFastParticleRenderer smoke(256);
    smoke.SetParent(&scene);
    smoke.SetTexture(u"Textures\\Particles\\Smoke.QZT");
    smoke.SetShader(u"qzParticle.QZS");
    // Without these two checks a shader that failed to load would show up only as a difference in
    // the picture.
    ASSERT_NE(smoke.Shader(), nullptr);
    ASSERT_TRUE(smoke.Shader()->HasAllPrograms());

    // Three waves of puffs a third of a second apart, thrown out and up from the ground: the
    // oldest have risen, grown, turned pale and begun to fade.
    for (int32_t wave = 0; wave < 3; ++wave) {
        for (int32_t i = 0; i < 12; ++i) {
            // Twelve puffs stand 30 degrees apart, and each wave is turned 0.37 of a step, about
            // 11 degrees, from the one before, so the waves do not line up. Nothing here is
            // random, which keeps the picture repeatable.
            const float angle = 6.2831855f * (static_cast<float>(i) + 0.37f * wave) / 12.0f;
            qzFastParticle puff;
            qzFastParticleVertex& v = puff.vertex;
            v.position = {std::cos(angle) * 6.0f, 4.0f, std::sin(angle) * 6.0f};
            // The upward speed cycles through 30, 38 and 46. Sideways the puffs fly faster in x
            // than in z, so the burst spreads across the picture more than in depth.
            v.velocity = {std::cos(angle) * 48.0f, 30.0f + 8.0f * static_cast<float>(i % 3),
                          std::sin(angle) * 18.0f};
            v.acceleration = {0.0f, -6.0f, 0.0f};
            v.halfWidth = v.halfHeight = 9.0f;
            v.growSpeed = 1.4f;
            v.rollStart = angle;
            v.rollSpeed = 0.8f;
            v.lifetime = 2.0f;
            v.fadeStart = 0.3f;
            v.fadeSpeed = 1.4f;
            // Only red and green get this addition, from 0 to 0.18, so neighbouring puffs start in
            // different tints.
            const float warm = 0.06f * static_cast<float>(i % 4);
            const float first[4] = {0.30f + warm, 0.28f + warm, 0.27f, 0.9f};
            const float last[4] = {0.88f, 0.88f, 0.90f, 0.45f};
            for (int32_t c = 0; c < 4; ++c) {
                v.colour0[c] = first[c];
                v.colour1[c] = last[c];
            }
            smoke.AddParticle(puff);
        }
        // Updating after each wave ages the waves differently: when drawn they are 1, 2/3 and 1/3
        // of a second old, all within the lifetime of 2.
        smoke.Update(1.0f / 3.0f);
    }

    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0.47f, 0.66f, 0.86f, 1.0f}, 1.0f, 0);
    qzRender message;
    message.camera = &camera;
    message.pass = 5;
    message.passMask = RenderPassMask(5);
    SendMessageTo(&smoke, qzMessages::qzRender, &message);
    video_->EndScene();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    // All puffs leave their own texture unset and share the renderer's, so one batch is enough.
    EXPECT_EQ(smoke.Batches().size(), 1u);
    // Three waves of twelve, none of which has expired before the last is added.
    EXPECT_EQ(smoke.Peak(), 36);
    ExpectGoldenImage(pixels, kWidth, kHeight, "particle_smoke_burst");
}

}  // namespace
