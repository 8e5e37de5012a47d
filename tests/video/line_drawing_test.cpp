// The debug draws through the line shader of the demo data (data/Shaders/qzLine.*): placed by
// the "ViewProj" of the variable set given with the viewport, in clip space before any is given.
// A golden image shows a wire cube in perspective (tests/data/golden/debug_lines_cube.png).
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "platform/d3d/direct3d.h"
#include "tests/golden_image.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class LineDrawing : public TempFolderTest {
protected:
    static constexpr int kSize = 48;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        folders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders"};
        const std::filesystem::path demo =
            std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders";
        std::filesystem::create_directories("Shaders");
        for (const char* name : {"qzLine.QZS", "qzLine.vsh", "qzLine.psh"}) {
            std::filesystem::copy_file(demo / name, std::filesystem::path("Shaders") / name);
        }
        window_ = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kSize, kSize}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        ASSERT_NE(video_->LineShader(), nullptr);
        ASSERT_TRUE(video_->LineShader()->HasAllPrograms());
        viewProj_ = camera_.Declare(u"ViewProj", kShaderVarMatrix, false, true);
    }

    void TearDown() override {
        if (video_) {
            g_ShaderFactory.folders = folders_;
        }
        video_.reset();
        window_.reset();
        TempFolderTest::TearDown();
    }

    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // The rows whose middle pixel is not black.
    std::vector<int> LitRows() {
        const std::vector<uint32_t> pixels = Pixels();
        std::vector<int> rows;
        for (int y = 0; y < kSize; ++y) {
            if ((pixels[static_cast<size_t>(y * kSize + kSize / 2)] & 0xFFFFFF) != 0) {
                rows.push_back(y);
            }
        }
        return rows;
    }

    std::vector<qzSharedString> folders_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    qzShaderVarSet camera_;
    int32_t viewProj_ = 0;
};

TEST_F(LineDrawing, AWireCubeInTheViewportsView) {
    const qzMatrix view = BuildViewMatrix({0.0f, 0.0f, 2.2f}, qzQuaternion(), {1, 1, 1});
    const qzMatrix projection = MatrixPerspectiveFov(1.0f, 1.0471976f, 0.1f, 100.0f);
    // The cube turned so that three of its faces show.
    qzMatrix turned = kIdentityMatrix;
    MatrixRotateWorldAxis(turned, {0.0f, 1.0f, 0.0f}, 0.6f);
    MatrixRotateWorldAxis(turned, {1.0f, 0.0f, 0.0f}, -0.4f);
    const qzMatrix viewProj = MatrixMultiply(MatrixMultiply(turned, view), projection);
    camera_.SetMatrix(viewProj_, viewProj.m);
    video_->SetViewport(&camera_, {0, 0, kSize, kSize}, 0.0f, 1.0f);

    const qzVector3 corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                  {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
    const qzColour colours[8] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1},
                                 {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {1, 0.5f, 0, 1}};
    const uint32_t edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6,
                                6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    const uint32_t start = video_->drawCalls;
    // A grey triangle behind the cube, the cube's edges, and a point above it.
    video_->DrawTriangle({-1.5f, -1.2f, -1.5f}, {0.0f, 1.4f, -1.5f}, {1.5f, -1.2f, -1.5f},
                         {0.3f, 0.3f, 0.3f, 1.0f});
    video_->DrawIndexedUserPrimitivesColours(edges, {0, 24}, corners, colours, {0, 8},
                                             kPrimitiveLines);
    video_->DrawPoint({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    // One fragment each.
    EXPECT_EQ(video_->drawCalls - start, 3u);
    video_->EndScene();
    ExpectGoldenImage(Pixels(), kSize, kSize, "debug_lines_cube");
}

TEST_F(LineDrawing, TheViewStaysUntilAnotherSetIsGiven) {
    // A line through the centres of row 12 of 48 without a view, and where a view that halves
    // y puts it (row 18) once one is given.
    const qzMatrix half = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    camera_.SetMatrix(viewProj_, half.m);
    auto drawLine = [&] {
        video_->BeginScene();
        video_->Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        video_->DrawLine({-1, 0.47916666f, 0.5f}, {1, 0.47916666f, 0.5f}, {1, 1, 1, 1});
        video_->EndScene();
        return LitRows();
    };
    EXPECT_EQ(drawLine(), std::vector<int>{12});

    video_->SetViewport(&camera_, {0, 0, kSize, kSize}, 0.0f, 1.0f);
    EXPECT_EQ(drawLine(), std::vector<int>{18});
    // A viewport without a set, as every target change makes, keeps the view.
    video_->SetRenderTarget(nullptr, 0);
    EXPECT_EQ(drawLine(), std::vector<int>{18});
}

}  // namespace
