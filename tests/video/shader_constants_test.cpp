// The shadow copies of the constant registers: which copies are skipped, the dirty range, and
// the one upload per register file at a flush.
#include "app/window.h"
#include "platform/d3d/d3d_pipeline.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_constant_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

const float kData[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(ShaderConstantFile, DataTheRegistersHoldAlreadyIsNotCopiedAgain) {
    qzShaderConstantFile file(16);
    EXPECT_TRUE(file.Set({4, 2}, kData, sizeof kData));
    EXPECT_EQ(file.low, 4);
    EXPECT_EQ(file.high, 6);
    EXPECT_EQ(file.Floats(5)[3], 8.0f);
    file.Clean();
    EXPECT_FALSE(file.Dirty());
    EXPECT_FALSE(file.Set({4, 2}, kData, sizeof kData));
    EXPECT_FALSE(file.Dirty());
    // One float changed in the last register is a copy of the whole value.
    float changed[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    EXPECT_TRUE(file.Set({4, 2}, changed, sizeof changed));
    EXPECT_EQ(file.low, 4);
    EXPECT_EQ(file.high, 6);

    // A value over part of the registers makes the old one differ from them again, and data
    // shorter than its range fills only its own registers.
    file.Clean();
    EXPECT_TRUE(file.Set({5, 1}, kData, 16));
    EXPECT_TRUE(file.Set({4, 3}, changed, sizeof changed));
    EXPECT_EQ(file.Floats(5)[3], 9.0f);
    EXPECT_EQ(file.Floats(6)[0], 0.0f);
    EXPECT_EQ(file.high, 7);
    // Zeros are what the registers start with.
    const float zeros[4] = {};
    EXPECT_FALSE(file.Set({12, 1}, zeros, sizeof zeros));
}

TEST(ShaderConstantFile, RangesOutsideTheFileChangeNothing) {
    qzShaderConstantFile file(4);
    EXPECT_FALSE(file.Set({3, 2}, kData, sizeof kData));
    EXPECT_FALSE(file.Set({0, 0}, kData, sizeof kData));
    EXPECT_FALSE(file.Set({-1, 2}, kData, sizeof kData));
    EXPECT_FALSE(file.Set({0, 1}, nullptr, 0));
    EXPECT_FALSE(file.Dirty());
}

// Whole vectors and matrices take a shorter way than other sets: the same rules at the file's
// edges, and with data shorter than the registers.
TEST(ShaderConstantFile, VectorsAndMatricesKeepTheFileRules) {
    const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        qzRange range;
        const float* data;
        uint32_t size;
        bool copied;
        int32_t low;
        int32_t high;
    } cases[] = {
        {{12, 4}, matrix, sizeof matrix, true, 12, 16},  // the last four registers
        {{13, 4}, matrix, sizeof matrix, false, 0, 0},   // one past the end
        {{-1, 4}, matrix, sizeof matrix, false, 0, 0},
        {{0, 4}, nullptr, sizeof matrix, false, 0, 0},
        {{15, 1}, matrix, 16, true, 15, 16},
        {{16, 1}, matrix, 16, false, 0, 0},
        {{-1, 1}, matrix, 16, false, 0, 0},
        {{0, 1}, nullptr, 16, false, 0, 0},
        {{2, 4}, matrix, 12 * 4, true, 2, 6},  // three rows: the fourth register stays
        {{2, 1}, matrix, 12, true, 2, 3},      // a vector of three floats
    };
    for (const auto& c : cases) {
        qzShaderConstantFile file(16);
        std::vector<uint8_t> before = file.shadow;
        EXPECT_EQ(file.Set(c.range, c.data, c.size), c.copied) << c.range.first << c.range.count;
        if (!c.copied) {
            EXPECT_FALSE(file.Dirty());
            EXPECT_EQ(file.shadow, before);
            continue;
        }
        EXPECT_EQ(file.low, c.low);
        EXPECT_EQ(file.high, c.high);
        const uint32_t copied = std::min<uint32_t>(c.size, c.range.count * 16);
        std::memcpy(before.data() + c.range.first * 16, c.data, copied);
        EXPECT_EQ(file.shadow, before) << c.range.first << c.range.count;
        EXPECT_FALSE(file.Set(c.range, c.data, c.size));
    }

    // Equal data is found whichever bytes differ, the last one included.
    qzShaderConstantFile file(16);
    file.Set({0, 4}, matrix, sizeof matrix);
    file.Set({4, 1}, matrix, 16);
    file.Clean();
    for (int32_t i = 0; i < 16; ++i) {
        float changed[16];
        std::memcpy(changed, matrix, sizeof changed);
        changed[i] = -0.0f;
        EXPECT_TRUE(file.Set({0, 4}, changed, sizeof changed)) << i;
        EXPECT_TRUE(file.Set({0, 4}, matrix, sizeof matrix)) << i;
        if (i < 4) {
            EXPECT_TRUE(file.Set({4, 1}, changed, 16)) << i;
            EXPECT_TRUE(file.Set({4, 1}, matrix, 16)) << i;
        }
    }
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
    video.SetVSConstants({10, 1}, kData, sizeof kData);
    video.SetVSConstants({2, 1}, kData + 4, 16);
    video.SetPSConstants({0, 1}, kData, 16);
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
