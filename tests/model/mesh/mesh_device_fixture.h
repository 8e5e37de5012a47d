// Meshes on a headless device: a fresh data folder with the demo mesh effect under
// Shaders\Mesh and a Models folder, the device as the meshes' current device, a camera's
// variables for the effects, and exact comparison of the back buffer with golden images in
// tests/data/mesh (QZ_UPDATE_GOLDEN=1 writes them instead). Skips where headless GL is missing.
#pragma once

#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/resource_factory.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "platform/image/image_coding.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Gives mesh tests a small headless device to draw on and compares what they draw with stored
// images. SetUp makes the window and the device, points the global shader and mesh factories at
// folders inside the temporary folder and copies the demo effect there; TearDown puts the
// factories back. A test writes its files with WriteMesh, draws between BeginFrame and EndFrame
// and hands the pixels to ExpectGolden. Meshes reach the camera's variables when the test makes
// `camera` their parent. They must be gone before the test body ends, because TearDown checks that
// none is still loaded.
class MeshDevice : public TempFolderTest {
protected:
    static constexpr int kSize = 48;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            // Returns from this SetUp with window_ and video_ still null, which is why TearDown
            // tests video_. A derived SetUp goes on running after this and has to check
            // IsSkipped() itself.
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        window_ = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kSize, kSize}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        // The factories are global and outlive the test, so their folders are kept here for
        // TearDown to restore.
        shaderFolders_ = g_ShaderFactory.folders;
        meshFolders_ = g_MeshFactory.folders;
        g_ShaderFactory.folders = {u"Shaders"};
        g_MeshFactory.folders = {u"Models"};
        // Two levels up from tests/data is the root of the source tree, whose data folder holds
        // the demo effect.
        const std::filesystem::path demo =
            std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders" / "Mesh";
        std::filesystem::create_directories("Shaders/Mesh");
        std::filesystem::create_directories("Models");
        for (const char* name : {"Mesh.QZS", "Mesh.vsh", "Mesh.psh"}) {
            std::filesystem::copy_file(demo / name, std::filesystem::path("Shaders/Mesh") / name);
        }
        SetCamera({0, 0, 3});
    }

    void TearDown() override {
        if (video_) {
            // Checked while the device still exists: an entry left here means a test kept a mesh
            // alive beyond its body.
            EXPECT_TRUE(RigidMeshFactory().loaded.empty());
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            g_MeshFactory.folders = meshFolders_;
        }
        // The device was set up on the window, so it goes first.
        video_.reset();
        window_.reset();
        TempFolderTest::TearDown();
    }

    // Writes into Models, the one folder the mesh factory searches in these tests, so a mesh is
    // then loaded by its bare file name.
    static void WriteMesh(const char* name, const MeshFileWriter& writer) {
        const std::vector<uint8_t> bytes = writer.Bytes();
        std::ofstream(std::filesystem::path("Models") / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // A camera at `position` looking down -Z with a 60 degree lens, as "ViewProjection".
    void SetCamera(const qzVector3& position) {
        const qzMatrix view = BuildViewMatrix(position, qzQuaternion(), {1, 1, 1});
        // 1.0471976 is pi / 3, or 60 degrees, and the aspect of 1 suits the square back buffer.
        // From a distance of 3 the view is 2 * 3 * tan(30) = 3.46 units high, so a square of side
        // 1 covers about 14 of the 48 pixels.
        const qzMatrix projection = MatrixPerspectiveFov(1.0f, 1.0471976f, 0.1f, 100.0f);
        viewProjection_ = MatrixMultiply(view, projection);
        camera.SetMatrix(camera.Declare(u"ViewProjection", kShaderVarMatrix, false, true),
                         viewProjection_.m);
    }

    void BeginFrame() {
        video_->BeginScene();
        video_->Clear(kClearColour | kClearDepth, {0.1f, 0.1f, 0.2f, 1.0f}, 1.0f, 0);
    }

    std::vector<uint32_t> EndFrame() {
        video_->EndScene();
        std::vector<uint32_t> pixels;
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed read is
        // recorded here and the pixels are returned all the same.
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    static void ExpectGolden(const std::vector<uint32_t>& pixels, const char* name) {
        const std::filesystem::path path =
            std::filesystem::path(QZ_TEST_DATA_DIR) / "mesh" / (std::string(name) + ".png");
        // Setting the variable to anything turns this on, even to 0. The image is written and
        // nothing is compared, so such a run proves nothing about the drawing.
        if (std::getenv("QZ_UPDATE_GOLDEN")) {
            std::filesystem::create_directories(path.parent_path());
            const std::vector<uint8_t> png = qz::platform::EncodePngBytes(pixels, kSize, kSize);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
            return;
        }
        std::ifstream file(path, std::ios::binary);
        // A missing image leaves this empty, and the assertion on decoding below then names the
        // path.
        const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> golden;
        ASSERT_TRUE(qz::platform::DecodeImageBytes(png.data(), png.size(), width, height, golden))
            << path;
        ASSERT_EQ(width, static_cast<uint32_t>(kSize));
        // The loops below index both images with one counter, so the sizes must agree first.
        ASSERT_EQ(golden.size(), pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            differing += pixels[i] != golden[i];
        }
        // The lambda runs only when the expectation fails and gives the first differing pixel as
        // column,row: index 100 is 100 % 48 = 4 and 100 / 48 = 2, so "4,2".
        EXPECT_EQ(differing, 0u) << name << ": first at " << [&] {
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] != golden[i]) {
                    return std::to_string(i % kSize) + "," + std::to_string(i / kSize);
                }
            }
            return std::string("-");
        }();
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    qzShaderVarSet camera;
    qzMatrix viewProjection_ = kIdentityMatrix;
    std::vector<qzSharedString> shaderFolders_;
    std::vector<qzSharedString> meshFolders_;
};
