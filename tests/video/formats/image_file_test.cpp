// Image files: small PNG and TGA files decode to known texels, and the writers' output reads
// back as the pixels written (a JPG's within its coding's loss).
#include "video/formats/image_file.h"

#include "video/formats/dds_file.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime calls these on every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*,
                                                                              size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

// 2 x 2 RGBA: opaque red, green with alpha 128; opaque blue, transparent white.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D,
    0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
    0x1F, 0x08, 0x1B, 0x18, 0x80, 0x34, 0x08, 0x30, 0x00, 0x00, 0x43, 0xD3, 0x08, 0x79, 0xC9, 0x15,
    0x1C, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// 2 x 2, 24 bits, bottom row first: blue, white; then red, green.
const std::vector<uint8_t> kTga = {0, 0,  2, 0,    0, 0, 0,    0,    0,    0, 0, 0,    2, 0,    2,
                                   0, 24, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0};

TEST(ImageFile, SmallFilesDecodeToKnownTexels) {
    qzImage image;
    ASSERT_TRUE(DecodeImage(kPng.data(), kPng.size(), image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.argb, std::vector<uint32_t>({0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00FFFFFF}));

    ASSERT_TRUE(DecodeImage(kTga.data(), kTga.size(), image));
    EXPECT_EQ(image.argb, std::vector<uint32_t>({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

TEST(ImageFile, DamagedFilesAreRefused) {
    qzImage image;
    std::vector<uint8_t> truncated(kPng.begin(), kPng.begin() + 40);
    EXPECT_FALSE(DecodeImage(truncated.data(), truncated.size(), image));
    // A PNG header claiming 100000 x 100000 pixels.
    std::vector<uint8_t> huge = kPng;
    huge[17] = huge[21] = 0x01;
    huge[18] = huge[22] = 0x86;
    huge[19] = huge[23] = 0xA0;
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), image));
    EXPECT_TRUE(image.argb.empty());
    EXPECT_FALSE(DecodeImage(nullptr, 0, image));
}

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> g_watchAllocations{false};
std::atomic<size_t> g_largestAllocation{0};

void NoteAllocation(const volatile void*, size_t size) {
    if (g_watchAllocations && size > g_largestAllocation) {
        g_largestAllocation = size;
    }
}
void NoteFree(const volatile void*) {}
#endif

TEST(ImageFile, ADataChunkClaimingMoreThanTheFileHoldsReservesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    // The 78-byte picture's image data claims 0x62000015 bytes.
    std::vector<uint8_t> bomb = kPng;
    bomb[33] = 0x62;
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
    ASSERT_TRUE(installed);
    qzImage image;
    g_largestAllocation = 0;
    g_watchAllocations = true;
    const bool decoded = DecodeImage(bomb.data(), bomb.size(), image);
    g_watchAllocations = false;
    EXPECT_FALSE(decoded);
    EXPECT_LT(g_largestAllocation.load(), size_t{1} << 20);
#else
    GTEST_SKIP() << "allocations are watched in the sanitizer build";
#endif
}

TEST(ImageFile, WrittenFilesReadBackAsWritten) {
    const std::vector<uint32_t> pixels = {0x80112233, 0xFF445566, 0x00778899,
                                          0xFFAABBCC, 0x01DDEEFF, 0xFE000000};
    for (bool png : {false, true}) {
        const std::vector<uint8_t> bytes = png ? EncodePng(pixels, 3, 2) : EncodeTga(pixels, 3, 2);
        qzImage image;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image)) << png;
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.argb, pixels) << png;
    }
    EXPECT_TRUE(EncodeTga(pixels, 70000, 1).empty());
}

// A JPG (the recorded video frames) decodes to the picture written, within what its lossy coding
// changes: the colours stay in place, left and right and top and bottom the right way round.
// The encoder's kept buffer grows for a larger picture and leaves nothing in a smaller one.
TEST(ImageFile, AWrittenJpgDecodesToThePictureWritten) {
    const std::vector<uint32_t> small(16 * 8, 0xFF336699u);
    const std::vector<uint8_t> smallBytes = EncodeJpg(small, 16, 8);
    ASSERT_FALSE(smallBytes.empty());
    const uint32_t width = 48;
    const uint32_t height = 32;
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Red grows to the right, blue downwards, green stays.
            pixels[y * width + x] = 0xFF000000u | (x * 5) << 16 | 0x8000u | (y * 7);
        }
    }
    const std::vector<uint8_t> bytes = EncodeJpg(pixels, width, height);
    qzImage image;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int want = static_cast<int>((pixels[i] >> shift) & 0xFF);
            const int got = static_cast<int>((image.argb[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(want - got));
        }
    }
    EXPECT_LE(worst, 8);
    EXPECT_EQ(EncodeJpg(small, 16, 8), smallBytes);
    EXPECT_TRUE(EncodeJpg(pixels, width, height + 1).empty()) << "fewer pixels than the size";
    EXPECT_TRUE(EncodeJpg({}, 0, 0).empty());
}

TEST(ImageFile, HalvedLevelsAverageTheTexelsTheyCover) {
    const struct {
        qzImage image;
        qzImage half;
    } cases[] = {
        // 2 x 2: one texel, the rounded mean per channel.
        {{2, 2, {0xFF000000, 0xFF000001, 0xFF000001, 0xFF000001}}, {1, 1, {0xFF000001}}},
        // 3 x 1: the odd column is left out, the single row counts twice.
        {{3, 1, {0x00000010, 0x00000030, 0xFFFFFFFF}}, {1, 1, {0x00000020}}},
        // 1 x 4: the width stays 1.
        {{1, 4, {0x10000000, 0x30000000, 0x00100000, 0x00300000}},
         {1, 2, {0x20000000, 0x00200000}}},
    };
    for (const auto& c : cases) {
        const qzImage half = HalveImage(c.image);
        EXPECT_EQ(half.width, c.half.width);
        EXPECT_EQ(half.height, c.half.height);
        EXPECT_EQ(half.argb, c.half.argb) << c.image.width << " x " << c.image.height;
    }
}

TEST(DdsFile, ReadsBlockLevelsAndRefusesShortFiles) {
    std::vector<uint8_t> bytes(128, 0);
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(0, 0x20534444);
    put(4, 124);
    put(12, 8);  // height
    put(16, 4);  // width
    put(28, 3);  // levels: 4 x 8, 2 x 4, 1 x 2
    put(76, 32);
    put(80, 0x4);
    put(84, 0x31545844);  // DXT1
    for (int i = 0; i < 4 * 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
    }
    qzDdsImage image;
    ASSERT_TRUE(ReadDdsFile(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.format, kTextureDXT1);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].size(), 16u);  // two blocks
    EXPECT_EQ(image.levels[2].size(), 8u);
    EXPECT_EQ(image.levels[2][0], 24);

    EXPECT_FALSE(ReadDdsFile(bytes.data(), bytes.size() - 1, image));
    // A count beyond the chain stops at 1 x 1, and the file must hold that level too.
    put(28, 0xFFFFFFFF);
    EXPECT_FALSE(ReadDdsFile(bytes.data(), bytes.size(), image));
    bytes.insert(bytes.end(), 8, 0);
    ASSERT_TRUE(ReadDdsFile(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.levels.size(), 4u);
    put(16, 0x10000000);  // a width the file cannot hold
    EXPECT_FALSE(ReadDdsFile(bytes.data(), bytes.size(), image));
}

}  // namespace
