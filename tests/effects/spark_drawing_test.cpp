// A shower of sparks drawn by the fast spark renderer on the headless device with the demo's
// spark shader and streak texture, over a dusky sky: the picture is compared with its golden
// image (QZ_WRITE_GOLDEN=1 writes a missing one; look at it before committing it).
#include "effects/sparks/fast_sparks.h"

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

// SetUp builds a window and a device on it, and the test draws through the device it makes
// current. The shader and texture are copied into the working folder, so loading uses relative
// names.
class SparkDrawing : public TempFolderTest {
protected:
    static constexpr int32_t kWidth = 128;
    static constexpr int32_t kHeight = 96;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        // A skip here ends SetUp early and the test body does not run, but TearDown still does, so
        // it has to cope with empty pointers and an empty saved folder list.
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        for (const char* name : {"qzFastSpark.QZS", "qzFastSpark.vsh", "qzFastSpark.psh"}) {
            fs::copy_file(kData / "Shaders" / name, name);
        }
        fs::create_directories("Textures/Particles");
        fs::copy_file(kData / "Textures" / "Particles" / "Spark.QZT",
                      "Textures/Particles/Spark.QZT");
        RegisterTextureDecoders();
        // The texture factory is global and outlives the test, so its folder list is kept before
        // it is replaced.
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
        // device goes before the window it was set up on.
        SetCurrentVideoDevice(nullptr);
        video_.reset();
        window_.reset();
        // An empty list means SetUp skipped before saving it, or that there was nothing to save;
        // assigning it after a skip would wipe the factory's real folders.
        if (!savedFolders_.empty()) {
            g_TextureFactory.folders = savedFolders_;
        }
        TempFolderTest::TearDown();
    }

    decltype(g_TextureFactory.folders) savedFolders_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};

TEST_F(SparkDrawing, AShowerOfSparksArcsOutAndFalls) {
    // The camera 45 units back from the shower, a little above it.
    qzCamera camera;
    const qzVector3 eye{0.0f, 16.0f, -45.0f};
    const qzVector3 target{0.0f, 12.0f, 0.0f};
    const qzVector3 d = target - eye;
    // An unturned camera looks along -z. Here d is (0, -4, 45), so atan2(0, -45) gives a half turn
    // about y, to face +z.
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(d.x, -d.z));
    // The pitch is about the camera's own x axis, so it must follow the yaw: atan2(-4, 45) is
    // about -0.09 radians, slightly downward.
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                              std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(2000.0f);
    camera.Update();

    qzShaderVarSet scene;
    scene.SetMatrix(scene.Declare(u"View", kShaderVarMatrix, false, true), camera.view.m);
    scene.SetMatrix(scene.Declare(u"Proj", kShaderVarMatrix, false, true), camera.projection.m);

    // Declared after the variable set it takes as parent, so it is destroyed first. Its 256 slots
    // leave ample room for the 40 sparks thrown below.
    qzFastSparks sparks(256);
    sparks.SetParent(&scene);
    sparks.SetTexture(u"Textures\\Particles\\Spark.QZT");
    ASSERT_NE(sparks.Shader(), nullptr);
    ASSERT_TRUE(sparks.Shader()->HasAllPrograms());

    // Four waves of sparks a tenth of a second apart, thrown up and out to the right from a
    // point low on the left: the oldest have arced over and are falling, reddening and fading.
    for (int32_t wave = 0; wave < 4; ++wave) {
        for (int32_t i = 0; i < 10; ++i) {
            const float angle = 0.35f + 0.09f * static_cast<float>(i) + 0.03f * wave;
            // The remainder scatters the speeds without random numbers, so the picture can be
            // repeated: the first wave starts 70, 88, 106, 79, 97.
            const float speed = 70.0f + 9.0f * static_cast<float>((i * 7 + wave * 3) % 5);
            qzFastSparkDesc spark;
            // Facing +z, the camera has +x on its left, so x = 20 is left in the picture and a
            // negative x velocity goes right.
            spark.position = {20.0f, 4.0f, 0.0f};
            spark.velocity = {-std::cos(angle) * speed, std::sin(angle) * speed,
                              6.0f * static_cast<float>(i % 3 - 1)};
            spark.acceleration = {0.0f, -200.0f, 0.0f};
            spark.lifetime = 0.7f + 0.03f * static_cast<float>(i % 4);
            spark.halfWidth = 1.2f;
            spark.fadeStart = 0.5f;
            spark.fadeSpeed = 2.0f;
            const float first[4] = {1.0f, 0.9f, 0.55f, 1.0f};
            const float last[4] = {1.0f, 0.35f, 0.05f, 0.8f};
            for (int32_t c = 0; c < 4; ++c) {
                spark.colour0[c] = first[c];
                spark.colour1[c] = last[c];
            }
            sparks.AddSpark(spark);
        }
        // The update also follows the last wave, so at the draw the waves are 0.4, 0.3, 0.2 and
        // 0.1 seconds old.
        sparks.Update(0.1f);
    }

    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0.10f, 0.13f, 0.22f, 1.0f}, 1.0f, 0);
    qzRender message;
    message.camera = &camera;
    message.pass = 5;
    message.passMask = RenderPassMask(5);
    SendMessageTo(&sparks, qzMessages::qzRender, &message);
    video_->EndScene();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    // The shortest lifetime is 0.7 seconds and the oldest spark is 0.4 seconds old, so all four
    // waves of ten are still alive.
    EXPECT_EQ(sparks.LiveCount(), 40);
    ExpectGoldenImage(pixels, kWidth, kHeight, "spark_shower");
}

}  // namespace
