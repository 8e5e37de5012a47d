// The format code table and the fallback chains.
#include "video/texture_format.h"

#include "video/d3d9/depth_stencil.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace d3d = qz::platform::d3d;

// Checks the conversion between numeric texture codes and device formats, and the choice of a
// substitute when the requested format is not supported. Each test walks a table of rows under a
// SCOPED_TRACE, so a failure names the row it came from. The two selection tests need no device: a
// lambda answers the support question from the row's own set, and the expected format then shows
// which candidates are tried and in what order.
TEST(TextureFormat, CodesMapToDeviceFormatsAndBack) {
    struct Row {
        uint32_t code;
        d3d::Format format;
        // Differs from `code` where the trip cannot be reversed: 18 and 21 both give A8L8, which
        // comes back as 25, as kFormatUnknown does.
        uint32_t back;
        // Expected to be 0 from code 7 upwards, even for real formats such as R16F, so a 0 does
        // not mean that the code is unknown.
        uint32_t bits;
    };
    const Row rows[] = {
        {0, d3d::kFormatA8R8G8B8, 0, 32},       {1, d3d::kFormatX8R8G8B8, 1, 32},
        {2, d3d::kFormatR8G8B8, 2, 24},         {3, d3d::kFormatA8, 3, 8},
        {4, d3d::kFormatDXT1, 4, 16},           {5, d3d::kFormatDXT3, 5, 32},
        {6, d3d::kFormatDXT5, 6, 32},           {7, d3d::kFormatR16F, 7, 0},
        {10, d3d::kFormatA32B32G32R32F, 10, 0}, {12, d3d::kFormatD24S8, 12, 0},
        {13, d3d::kFormatD16, 13, 0},           {15, d3d::kFormatA2R10G10B10, 15, 0},
        {16, d3d::kFormatUnknown, 25, 0},       {18, d3d::kFormatA8L8, 25, 0},
        {21, d3d::kFormatA8L8, 25, 0},          {22, d3d::kFormatUnknown, 25, 0},
        {23, d3d::kFormatG16R16F, 23, 0},       {24, d3d::kFormatG32R32F, 24, 0},
        {25, d3d::kFormatUnknown, 25, 0},       {1000, d3d::kFormatUnknown, 25, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TextureFormatToD3D(row.code), row.format);
        EXPECT_EQ(D3DToTextureFormat(row.format), row.back);
        EXPECT_EQ(GetFormatBits(row.code), row.bits);
    }
    // Formats without a code, including ones the layer knows well, come back as 25.
    EXPECT_EQ(D3DToTextureFormat(d3d::kFormatR5G6B5), 25u);
}

TEST(TextureFormat, FallbackChainsTakeTheFirstSupportedCandidate) {
    struct Row {
        d3d::Format request;
        // Holds raw format numbers, so rows can mix named constants with D3D9 values: 21 is
        // A8R8G8B8, 22 is X8R8G8B8 and 23 is R5G6B5.
        std::set<uint32_t> supported;
        d3d::Format expected;
    };
    // Rows that support several formats pin the order: D16 must reach D24S8 before D32. DXT3 with
    // only 22 ends in Unknown because X8R8G8B8 is not in its chain.
    const Row rows[] = {
        // The layer's own set: block formats fall back to plain colour.
        {d3d::kFormatDXT1, {21, 22, 23}, d3d::kFormatX8R8G8B8},
        {d3d::kFormatDXT5, {21, 22, 23}, d3d::kFormatA8R8G8B8},
        {d3d::kFormatR8G8B8, {21, 22, 23}, d3d::kFormatX8R8G8B8},
        {d3d::kFormatR8G8B8, {23}, d3d::kFormatR5G6B5},
        {d3d::kFormatA8, {d3d::kFormatA8, d3d::kFormatL8}, d3d::kFormatL8},
        {d3d::kFormatR16F, {d3d::kFormatA8, 21}, d3d::kFormatA8},
        {d3d::kFormatD16, {d3d::kFormatD32, d3d::kFormatD24S8}, d3d::kFormatD24S8},
        {d3d::kFormatA8L8, {21}, d3d::kFormatA8R8G8B8},
        {d3d::kFormatA32B32G32R32F, {113}, d3d::kFormatA16B16G16R16F},
        // The end of a chain, and requests without one.
        {d3d::kFormatDXT3, {22}, d3d::kFormatUnknown},
        {d3d::kFormatR5G6B5, {23}, d3d::kFormatUnknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<uint32_t>(row.request));
        std::vector<uint32_t> asked;
        const d3d::Format chosen = ChooseSupportedFormat(
            0, d3d::kResourceTexture, row.request, [&](uint32_t, d3d::ResourceType, d3d::Format f) {
                asked.push_back(f);
                return row.supported.count(f) != 0;
            });
        EXPECT_EQ(chosen, row.expected);
    }
}

// With D16 and D24S8 on offer, a D32 request takes D24S8; D16 in turn accepts D32 when nothing
// else is there.
TEST(TextureFormat, DepthFormatsFollowTheRequestsOrder) {
    struct Row {
        d3d::Format request;
        std::set<uint32_t> supported;
        d3d::Format expected;
    };
    const Row rows[] = {
        {d3d::kFormatD32, {d3d::kFormatD16, d3d::kFormatD24S8}, d3d::kFormatD24S8},
        {d3d::kFormatD24S8, {d3d::kFormatD16, d3d::kFormatD32}, d3d::kFormatD32},
        {d3d::kFormatD16, {d3d::kFormatD32}, d3d::kFormatD32},
        // D24X8 is no candidate of this choice.
        {d3d::kFormatD16, {d3d::kFormatD24X8}, d3d::kFormatUnknown},
        {d3d::kFormatD24X8, {d3d::kFormatD24X8}, d3d::kFormatUnknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<uint32_t>(row.request));
        // The lambda ignores its first format, so support depends on the depth candidate alone.
        EXPECT_EQ(ChooseDepthFormat(
                      d3d::kFormatX8R8G8B8, row.request,
                      [&](d3d::Format, d3d::Format f) { return row.supported.count(f) != 0; }),
                  row.expected);
    }
}

}  // namespace
