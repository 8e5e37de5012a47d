// Block-compressed textures (DXT1, DXT3, DXT5) on the headless device: files keep the format
// they ask for, their blocks read back unchanged, and what sampling sees equals a reference
// decoder written here from the layout alone. Every case runs twice: with the blocks held by
// GL (the S3TC extension) and held by the layer and given to GL decoded. The layer's decoding
// must equal the reference exactly; GL's own rounds the mixed palette entries its own way (the
// extension leaves it open), so there the texels may differ by a step or two per channel.
#include "platform/d3d/block_compression.h"
#include "platform/d3d/d3d_texture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/formats/texture_decoders.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// ---- Reference decoder ----------------------------------------------------------------------

struct Texel {
    uint32_t r, g, b, a;
    uint32_t Argb() const { return a << 24 | r << 16 | g << 8 | b; }
};

Texel FromRgb565(uint32_t c) {
    const uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

uint32_t Little(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

// The colour half: four colours, or three and transparent black when DXT1's first end point
// is not above its second.
std::array<Texel, 16> ReferenceColours(const uint8_t* half, bool dxt1) {
    const uint32_t e0 = Little(half, 2), e1 = Little(half + 2, 2);
    const Texel c0 = FromRgb565(e0), c1 = FromRgb565(e1);
    Texel table[4] = {c0, c1};
    if (e0 > e1 || !dxt1) {
        table[2] = {(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3, 255};
        table[3] = {(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3, 255};
    } else {
        table[2] = {(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2, 255};
        table[3] = {0, 0, 0, 0};
    }
    const uint32_t indices = Little(half + 4, 4);
    std::array<Texel, 16> out;
    for (int i = 0; i < 16; ++i) {
        out[i] = table[(indices >> (2 * i)) & 3];
    }
    return out;
}

std::array<Texel, 16> ReferenceBlock(d3d::Format format, const uint8_t* block) {
    if (format == d3d::kFormatDXT1) {
        return ReferenceColours(block, true);
    }
    std::array<Texel, 16> out = ReferenceColours(block + 8, false);
    if (format == d3d::kFormatDXT3) {
        for (int i = 0; i < 16; ++i) {
            out[i].a = ((block[i / 2] >> (i % 2 ? 4 : 0)) & 0xF) * 0x11;
        }
        return out;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    const uint32_t steps = a0 > a1 ? 7 : 5;
    for (uint32_t k = 1; k < steps; ++k) {
        alphas[k + 1] = ((steps - k) * a0 + k * a1) / steps;
    }
    if (steps == 5) {
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 5; i >= 0; --i) {
        indices = indices << 8 | block[2 + i];
    }
    for (int i = 0; i < 16; ++i) {
        out[i].a = alphas[(indices >> (3 * i)) & 7];
    }
    return out;
}

std::vector<uint32_t> ReferenceImage(d3d::Format format, const std::vector<uint8_t>& blocks,
                                     uint32_t width, uint32_t height) {
    const uint32_t blockBytes = format == d3d::kFormatDXT1 ? 8 : 16;
    const uint32_t across = (width + 3) / 4;
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t block = (static_cast<size_t>(y / 4) * across + x / 4) * blockBytes;
            argb[static_cast<size_t>(y) * width + x] =
                ReferenceBlock(format, blocks.data() + block)[(y % 4) * 4 + x % 4].Argb();
        }
    }
    return argb;
}

// The largest difference of one channel between two images of the same size.
uint32_t LargestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    uint32_t largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const auto ca = static_cast<int>((a[i] >> shift) & 0xFF);
            const auto cb = static_cast<int>((b[i] >> shift) & 0xFF);
            largest = std::max(largest, static_cast<uint32_t>(std::abs(ca - cb)));
        }
    }
    return a.size() == b.size() ? largest : 256;
}

// ---- Fixtures -------------------------------------------------------------------------------

struct BlockFormat {
    d3d::Format format;
    uint32_t code;
    uint8_t version2PixelFormat;
    uint32_t ddsFourCC;
};
constexpr BlockFormat kFormats[] = {
    {d3d::kFormatDXT1, kTextureDXT1, 8, 0x31545844},
    {d3d::kFormatDXT3, kTextureDXT3, 9, 0x33545844},
    {d3d::kFormatDXT5, kTextureDXT5, 10, 0x35545844},
};

// A colourful 8 x 8 picture with every kind of alpha, and its smaller levels, each encoded.
std::vector<std::vector<uint8_t>> EncodedChain(d3d::Format format) {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t size = 8; size >= 1; size /= 2) {
        std::vector<uint32_t> argb(size * size);
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                const uint32_t alpha = (x + y) % 3 == 0 ? 0 : x * 36;
                argb[y * size + x] = alpha << 24 | (x * 32) << 16 | (y * 32) << 8 | (x ^ y) * 16;
            }
        }
        levels.emplace_back(d3d::BlockLevelBytes(format, size, size));
        d3d::EncodeBlocks(format, argb.data(), size, size, levels.back().data(),
                          d3d::BlockRowPitch(format, size));
    }
    return levels;
}

std::vector<uint8_t> DdsFile(uint32_t fourCC, uint32_t size,
                             const std::vector<std::vector<uint8_t>>& levels) {
    std::vector<uint8_t> bytes(128, 0);
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(0, 0x20534444);  // "DDS "
    put(4, 124);
    put(12, size);
    put(16, size);
    put(28, static_cast<uint32_t>(levels.size()));
    put(76, 32);
    put(80, 0x4);  // four-character code
    put(84, fourCC);
    for (const auto& level : levels) {
        bytes.insert(bytes.end(), level.begin(), level.end());
    }
    return bytes;
}

class BlockTextures : public DeviceInTempFolder, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        d3d::DecodeBlockFormatsAlways(GetParam());
    }
    void TearDown() override {
        d3d::DecodeBlockFormatsAlways(false);
        DeviceInTempFolder::TearDown();
    }
    static d3d::Texture* Layer(qzTexture* texture) {
        return static_cast<qzD3D9Texture*>(texture->GetNative())->Texture();
    }
    // Decoded by the layer: exactly the reference; by GL: within its rounding.
    void ExpectSeen(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& reference) {
        if (GetParam()) {
            EXPECT_EQ(seen, reference);
        } else {
            EXPECT_LE(LargestChannelDifference(seen, reference), 2u);
        }
    }
    // What sampling sees of a level: the reference decoding of the stored blocks.
    void ExpectLevel(qzTexture* texture, d3d::Format format, uint32_t level,
                     const std::vector<uint8_t>& stored) {
        d3d::Texture* layer = Layer(texture);
        EXPECT_EQ(layer->BlocksDecoded(), GetParam());
        std::vector<uint8_t> blocks;
        ASSERT_TRUE(layer->ReadLevel(level, blocks));
        EXPECT_EQ(blocks, stored) << "level " << level;
        std::vector<uint32_t> seen;
        ASSERT_TRUE(layer->ReadLevelArgb(level, seen));
        SCOPED_TRACE(level);
        ExpectSeen(seen, ReferenceImage(format, stored, layer->LevelWidth(level),
                                        layer->LevelHeight(level)));
    }
};

TEST_P(BlockTextures, HandMadeBlocksDecodeAsTheLayoutSays) {
    // Texels 0 to 3 of the first row of each block, as A8R8G8B8.
    const struct {
        d3d::Format format;
        std::vector<uint8_t> block;
        std::array<uint32_t, 4> row;
    } kCases[] = {
        // Red above blue: four colours, two of them mixed 2:1.
        {d3d::kFormatDXT1,
         {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        // Blue below red: three colours and transparent black.
        {d3d::kFormatDXT1,
         {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        // Explicit alpha 0, 5, 10, 15 over blue; DXT3's colours are always four.
        {d3d::kFormatDXT3,
         {0x50, 0xFA, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0x00, 0, 0, 0},
         {0x000000FF, 0x550000FF, 0xAA0000FF, 0xFF0000FF}},
        // Eight alphas between 255 and 0: indices 0, 1, 2, 7.
        {d3d::kFormatDXT5,
         {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0x24FFFFFF}},
        // Six alphas between 0 and 255 and the two fixed ones: indices 0, 2, 6, 7.
        {d3d::kFormatDXT5,
         {0, 255, 0x90, 0x0F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0x00FFFFFF, 0x33FFFFFF, 0x00FFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& c : kCases) {
        std::unique_ptr<d3d::Texture> texture;
        ASSERT_EQ(d3d::CreateTexture(4, 4, 1, 0, c.format, texture), d3d::kOk);
        d3d::LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, nullptr, locked), d3d::kOk);
        EXPECT_EQ(locked.pitch, static_cast<int32_t>(c.block.size()));
        std::copy(c.block.begin(), c.block.end(), locked.bits);
        ASSERT_EQ(texture->UnlockRect(0), d3d::kOk);
        std::vector<uint32_t> seen;
        ASSERT_TRUE(texture->ReadLevelArgb(0, seen));
        const std::vector<uint32_t> reference = ReferenceImage(c.format, c.block, 4, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(reference[i], c.row[i]) << std::hex << c.row[i];
        }
        ExpectSeen(seen, reference);
    }
}

TEST_P(BlockTextures, TextureAndDdsFilesKeepTheFormatTheyAskFor) {
    for (const BlockFormat& f : kFormats) {
        SCOPED_TRACE(f.code);
        const std::vector<std::vector<uint8_t>> chain = EncodedChain(f.format);

        qzTextureFile v0;
        qzTextureFileFrame frame;
        frame.desc = {f.code, 0, 8, 8, 8, 8, static_cast<uint32_t>(chain.size())};
        frame.images = chain;
        v0.frames = {frame};
        WriteBytes("v0.qzt", WriteTextureFile(v0));

        qzTextureFile v2;
        v2.version = 2;
        v2.usedWidth = v2.usedHeight = 8;
        v2.pixelFormat = f.version2PixelFormat;
        for (uint32_t level = 0, size = 8; level < chain.size(); ++level, size /= 2) {
            v2.levels.push_back({size, size, chain[level]});
        }
        WriteBytes("v2.qzt", WriteTextureFile(v2));
        WriteBytes("picture.dds", DdsFile(f.ddsFourCC, 8, chain));

        qzTextureDecoderQZT qzt;
        qzTextureDecoderImage image;
        const std::pair<qzDecoder*, const char16_t*> kFiles[] = {
            {&qzt, u"v0.qzt"}, {&qzt, u"v2.qzt"}, {&image, u"picture.dds"}};
        for (auto [decoder, name] : kFiles) {
            std::unique_ptr<qzTexture> texture(
                static_cast<qzTexture*>(decoder->Decode(name, 0, video_.get())));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetFormat(), f.code);
            ASSERT_EQ(texture->GetLevelCount(), chain.size());
            for (uint32_t level = 0; level < chain.size(); ++level) {
                ExpectLevel(texture.get(), f.format, level, chain[level]);
            }
        }
    }
}

TEST_P(BlockTextures, TheFallbackTextureIsATransparentCheckerboardInDxt1) {
    qzTextureDecoderMissing decoder;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"nothing", 2, video_.get())));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName().View(), u"MISSING");
    EXPECT_EQ(texture->GetFormat(), kTextureDXT1);
    std::vector<uint8_t> blocks;
    ASSERT_TRUE(Layer(texture.get())->ReadLevel(0, blocks));
    EXPECT_EQ(blocks.size(), 16u * 16u * 8u);
    ExpectLevel(texture.get(), d3d::kFormatDXT1, 0, blocks);
    std::vector<uint32_t> seen;
    ASSERT_TRUE(Layer(texture.get())->ReadLevelArgb(0, seen));
    EXPECT_EQ(seen[0], 0x00000000u);  // (0, 0): transparent black
    EXPECT_EQ(seen[1], 0xFFFFFFFFu);  // (1, 0): opaque white
    for (uint32_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i], (i % 64 + i / 64) % 2 ? 0xFFFFFFFFu : 0u) << i;
    }
}

TEST_P(BlockTextures, LocksAndFillsTakeWholeBlocks) {
    std::unique_ptr<qzTexture> texture(
        CreateD3D9Texture(*video_, {kTextureDXT5, 0, 8, 6, 8, 6, 1}, 0));
    ASSERT_NE(texture, nullptr);
    d3d::Texture* layer = Layer(texture.get());
    d3d::LockedRect locked;
    // A rectangle must start on a block and end on one or on the level's edge.
    for (std::array<int32_t, 4> rect :
         {std::array<int32_t, 4>{1, 0, 4, 4}, {0, 2, 4, 4}, {0, 0, 3, 4}, {0, 0, 4, 5}}) {
        EXPECT_NE(layer->LockRect(0, rect.data(), locked), d3d::kOk);
    }
    const int32_t lastBlock[4] = {4, 4, 8, 6};
    ASSERT_EQ(layer->LockRect(0, lastBlock, locked), d3d::kOk);
    EXPECT_EQ(locked.pitch, 32);
    std::fill(locked.bits, locked.bits + 16, 0xA5);
    ASSERT_EQ(layer->UnlockRect(0), d3d::kOk);
    std::vector<uint8_t> blocks;
    ASSERT_TRUE(layer->ReadLevel(0, blocks));
    ASSERT_EQ(blocks.size(), 64u);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0xA5), 16);
    EXPECT_EQ(blocks[48], 0xA5);

    // Fill puts one block of the colour on every block the rectangle covers.
    texture->Fill({0, 0, 4, 4}, {1.0f, 0.0f, 0.0f, 1.0f});
    std::vector<uint32_t> seen;
    ASSERT_TRUE(layer->ReadLevelArgb(0, seen));
    EXPECT_EQ(seen[0], 0xFFFF0000u);
    EXPECT_EQ(seen[3 * 8 + 3], 0xFFFF0000u);
    EXPECT_EQ(seen[4], 0x00000000u);  // untouched: all-zero blocks
}

INSTANTIATE_TEST_SUITE_P(HeldByGlOrDecoded, BlockTextures, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DecodedByTheLayer" : "HeldByGl";
                         });

}  // namespace
