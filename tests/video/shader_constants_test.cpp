// The shadow copies of the constant registers: which copies are skipped, the dirty range, and
// the one upload per register file at a flush.
#include "app/window.h"
#include "platform/d3d/d3d_pipeline.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_constant_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace d3d = qz::platform::d3d;

const float kData[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(ShaderConstantFile, UnchangedDataIntoTheSameRegistersIsCopiedOnce) {
    qzShaderConstantFile file(16);
    int variable = 0;
    EXPECT_TRUE(file.Set({4, 2}, &variable, 11, kData, sizeof kData));
    EXPECT_EQ(file.low, 4);
    EXPECT_EQ(file.high, 6);
    EXPECT_EQ(file.Floats(5)[3], 8.0f);
    file.Clean();
    EXPECT_FALSE(file.Dirty());
    EXPECT_FALSE(file.Set({4, 2}, &variable, 11, kData, sizeof kData));
    EXPECT_FALSE(file.Dirty());
    // New data (a new CRC) is copied again.
    EXPECT_TRUE(file.Set({4, 2}, &variable, 12, kData, sizeof kData));

    // Another variable over the middle register breaks the binding: the first one is copied
    // in full again even with its old CRC.
    int other = 0;
    EXPECT_TRUE(file.Set({5, 1}, &other, 1, kData, sizeof kData));
    EXPECT_TRUE(file.Set({4, 3}, &variable, 12, kData, sizeof kData));
    EXPECT_EQ(file.Floats(6)[0], 0.0f);  // only two registers of data
    EXPECT_EQ(file.high, 7);
}

TEST(ShaderConstantFile, RangesOutsideTheFileChangeNothing) {
    qzShaderConstantFile file(4);
    int variable = 0;
    EXPECT_FALSE(file.Set({3, 2}, &variable, 1, kData, sizeof kData));
    EXPECT_FALSE(file.Set({0, 0}, &variable, 1, kData, sizeof kData));
    EXPECT_FALSE(file.Set({-1, 2}, &variable, 1, kData, sizeof kData));
    EXPECT_FALSE(file.Set({0, 1}, &variable, 1, nullptr, 0));
    EXPECT_FALSE(file.Dirty());
}

TEST(ShaderConstants, FlushUploadsEachDirtyFileOnce) {
    std::string reason;
    if (!d3d::HeadlessRenderingAvailable(&reason)) {
        GTEST_SKIP() << "no headless GL: " << reason;
    }
    auto window = qzWindow::CreateHeadless({0, 0, 8, 8}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {8, 8}, 1);
    const d3d::PipelineCalls& calls = video.Pipeline()->Calls();
    int a = 0, b = 0;
    video.SetVSConstants({10, 1}, &a, 1, kData, sizeof kData);
    video.SetVSConstants({2, 1}, &b, 1, kData + 4, 16);
    video.SetPSConstants({0, 1}, &a, 1, kData, 16);
    video.FlushShaderConstants();
    EXPECT_EQ(calls.vertexConstantUploads, 1u);
    EXPECT_EQ(calls.pixelConstantUploads, 1u);
    // One call from register 2 to 10 carries both variables.
    EXPECT_EQ(video.Pipeline()->VertexConstants()[2 * 4], 5.0f);
    EXPECT_EQ(video.Pipeline()->VertexConstants()[10 * 4 + 3], 4.0f);

    video.FlushShaderConstants();
    EXPECT_EQ(calls.vertexConstantUploads, 1u);
    EXPECT_EQ(calls.pixelConstantUploads, 1u);
}

}  // namespace
