// The demo cars as a player first sees them: both chassis meshes drawn through the demo car
// effect on a headless device, compared exactly with a golden image in tests/data/vehicles
// (QZ_UPDATE_GOLDEN=1 writes it instead). Skips where headless GL is missing.
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "platform/image/image_coding.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 144;

TEST(DemoCarsLook, CoupeAndPickupSideBySide) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        GTEST_SKIP() << "no headless GL: " << reason;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(QZ_DATA_DIR);
    const auto shaderFolders = g_ShaderFactory.folders;
    g_ShaderFactory.folders = {u"Shaders"};
    std::vector<uint32_t> pixels;
    {
        std::unique_ptr<qzWindow> window = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        auto video = std::make_unique<qzD3D9Video>();
        video->SetVideoMode(window.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video->Device(), nullptr);
        SetCurrentVideoDevice(video.get());
        {
            // A camera above and in front of the cars, looking down a little.
            qzShaderVarSet camera;
            const qzQuaternion tilt = QuaternionFromAxisAngle({1, 0, 0}, 0.32f);
            const qzMatrix view = BuildViewMatrix({0, 68, 160}, tilt, {1, 1, 1});
            const qzMatrix projection =
                MatrixPerspectiveFov(static_cast<float>(kWidth) / kHeight, 0.8f, 2.0f, 2000.0f);
            const qzMatrix viewProjection = MatrixMultiply(view, projection);
            camera.SetMatrix(camera.Declare(u"ViewProj", kShaderVarMatrix, false, true),
                             viewProjection.m);

            qzStaticMesh runner(u"Vehicles\\Runner\\Chassis1.QZM");
            qzStaticMesh hauler(u"Vehicles\\Hauler\\Chassis1.QZM");
            runner.SetParent(&camera);
            hauler.SetParent(&camera);
            // The coupe wears its wing, as a player's set-up would choose it.
            qzCarType coupe;
            coupe.partGroups = {{0, {{0, u"Spoiler_A"}, {1, u"Spoiler_B"}}}};
            qzCarSetup setup;
            setup.partVariants[0] = 1;
            coupe.ApplySetupParts(runner, setup);

            video->BeginScene();
            video->Clear(kClearColour | kClearDepth, {0.55f, 0.7f, 0.85f, 1.0f}, 1.0f, 0);
            // Front three-quarter views: the cars face -z, the camera looks from +z.
            // The car effect draws in the scene's pass 1.
            runner.Render(
                MatrixFromQuaternionPosition(QuaternionFromAxisAngle({0, 1, 0}, 2.5f), {-52, 0, 0}),
                1, 0, nullptr);
            hauler.Render(MatrixFromQuaternionPosition(QuaternionFromAxisAngle({0, 1, 0}, 3.7f),
                                                       {56, 0, -12}),
                          1, 0, nullptr);
            video->EndScene();
            EXPECT_TRUE(video->Device()->ReadBackBuffer(pixels));
        }
        SetCurrentVideoDevice(nullptr);
    }
    g_ShaderFactory.folders = shaderFolders;
    std::filesystem::current_path(previous);

    const std::filesystem::path path =
        std::filesystem::path(QZ_TEST_DATA_DIR) / "vehicles" / "demo_cars.png";
    if (std::getenv("QZ_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(path.parent_path());
        const std::vector<uint8_t> png = qz::platform::EncodePngBytes(pixels, kWidth, kHeight);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        return;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> golden;
    ASSERT_TRUE(qz::platform::DecodeImageBytes(png.data(), png.size(), width, height, golden))
        << path;
    ASSERT_EQ(width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(golden.size(), pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        differing += pixels[i] != golden[i];
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace
