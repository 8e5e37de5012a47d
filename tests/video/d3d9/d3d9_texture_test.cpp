// 2D textures on the headless device: exact texels through lock and read-back, the fallback
// formats, conversion on load, and the empty re-creation after a reset.
#include "video/d3d9/d3d9_texture.h"

#include "app/window.h"
#include "platform/d3d/d3d_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/d3d9_volume_texture.h"
#include "video/d3d9/depth_stencil.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Gives each test a device on a 32 x 32 headless window; the depth-stencil tests reuse it through
// a derived fixture.
class HeadlessTexture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            // Skipping here keeps the test body from running, but TearDown still runs; both
            // pointers are then null and resetting them does nothing.
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        window_ = qzWindow::CreateHeadless({0, 0, 32, 32}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {32, 32}, 1);
        ASSERT_NE(video_->Device(), nullptr);
    }
    // The device goes before the window it was set up on.
    void TearDown() override {
        video_.reset();
        window_.reset();
    }
    // Reads a level back as 32-bit words, so it suits formats of four bytes per texel: a 4 x 2
    // level is 32 bytes and gives 8 words, row by row. The native object is cast without a check,
    // so the handle must be that of a 2D texture.
    static std::vector<uint32_t> Level(qzTexture* texture, uint32_t level) {
        auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(object->Texture()->ReadLevel(level, bytes));
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
    // Gives the used size and the full size the same values; the volume test overwrites width
    // afterwards, because it means the depth there.
    static qzTextureDesc Desc(uint32_t format, uint32_t w, uint32_t h, uint32_t levels) {
        qzTextureDesc desc;
        desc.format = format;
        desc.usedWidth = desc.width = w;
        desc.usedHeight = desc.height = h;
        desc.mipLevels = levels;
        return desc;
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};

TEST_F(HeadlessTexture, LockedTexelsReadBackExactlyAndPartialLocksKeepTheRest) {
    std::unique_ptr<qzTexture> texture(
        CreateD3D9Texture(*video_, Desc(kTextureA8R8G8B8, 4, 2, 2), 7));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetKind(), kTextureKind2D);
    EXPECT_EQ(texture->GetFormat(), kTextureA8R8G8B8);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(static_cast<qzD3D9Texture*>(texture->GetNative())->key, 7u);
    EXPECT_EQ(Level(texture.get(), 0), std::vector<uint32_t>(8, 0));  // new textures are empty

    const uint32_t texels[8] = {0x01020304, 0xFF000000, 0x00FF0000, 0x0000FF00,
                                0x000000FF, 0x80808080, 0xFFFFFFFF, 0x7F3F1F0F};
    qzLockedBits bits = texture->Lock({0, 0, 4, 2}, 0);
    ASSERT_NE(bits.bits, nullptr);
    // Four texels of four bytes without padding, so the single memcpy below can fill both rows.
    ASSERT_EQ(bits.pitch, 16);
    std::memcpy(bits.bits, texels, sizeof texels);
    texture->Unlock(0);
    EXPECT_EQ(Level(texture.get(), 0), std::vector<uint32_t>(texels, texels + 8));

    // A one-texel lock at (2, 1) changes that texel only.
    bits = texture->Lock({2, 1, 3, 2}, 0);
    ASSERT_NE(bits.bits, nullptr);
    const uint32_t red = 0xFFFF0000;
    // The pointer addresses the first texel of the locked rectangle, not of the level, so these
    // four bytes land on (2, 1).
    std::memcpy(bits.bits, &red, 4);
    texture->Unlock(0);
    std::vector<uint32_t> expected(texels, texels + 8);
    // Row 1, column 2 of a level four texels wide: 1 x 4 + 2 = 6.
    expected[6] = red;
    EXPECT_EQ(Level(texture.get(), 0), expected);

    // Rectangles outside the level, and levels that do not exist, give nothing.
    EXPECT_EQ(texture->Lock({0, 0, 5, 2}, 0).bits, nullptr);
    EXPECT_EQ(texture->Lock({0, 0, 1, 1}, 2).bits, nullptr);
}

TEST_F(HeadlessTexture, HandlesShareTheObjectUntilTheLastGoes) {
    qzTexture* first = CreateD3D9Texture(*video_, Desc(kTextureA8R8G8B8, 2, 2, 1), 0);
    ASSERT_NE(first, nullptr);
    // A bare pointer to the shared object, good only while a handle is left; it is not used after
    // the second one is deleted.
    auto* object = static_cast<qzD3D9Texture*>(first->GetNative());
    qzTexture* second = first->Clone();
    EXPECT_EQ(object->useCount, 2);
    EXPECT_EQ(second->GetNative(), object);
    second->SetMipBias(0.0f);
    // The bias lives in the shared object, and 0 set through a handle is held there as -1.5.
    EXPECT_EQ(object->mipBias, -1.5f);
    delete first;
    EXPECT_EQ(object->useCount, 1);
    EXPECT_TRUE(second->IsLoaded());
    delete second;  // deletes the object; ASan reports it otherwise
}

TEST_F(HeadlessTexture, LoadingConvertsBetweenBlockAndPlainFormats) {
    // One DXT1 block: white and black end points, index 0 (white) on even, 1 on odd texels.
    const uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0x44, 0x44, 0x44, 0x44};
    // The index byte 0x44 is 01 00 01 00 in bits, read from the lowest pair up, so each row of the
    // block has the indices 0, 1, 0, 1. A failed ASSERT_EQ leaves only the lambda, and the test
    // goes on.
    auto expectStripes = [](const std::vector<uint32_t>& texels) {
        ASSERT_EQ(texels.size(), 16u);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(texels[i], i % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u) << i;
        }
    };
    std::unique_ptr<qzTexture> plain(
        CreateD3D9Texture(*video_, Desc(kTextureX8R8G8B8, 4, 4, 1), 0));
    ASSERT_NE(plain, nullptr);
    plain->LoadFromMemory({0, 0, 4, 4}, 0, {block, 8}, kTextureDXT1);
    expectStripes(Level(plain.get(), 0));

    // The other way: 32-bit texels into a DXT1 texture, which keeps its format.
    std::unique_ptr<qzTexture> blocks(CreateD3D9Texture(*video_, Desc(kTextureDXT1, 4, 4, 1), 0));
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->GetFormat(), kTextureDXT1);
    const std::vector<uint32_t> stripes = Level(plain.get(), 0);
    // The number beside the pointer is the pitch, not the size: 4 texels x 4 bytes = 16 bytes a
    // row, of 64 in all. The DXT1 source above passed 8, the bytes in one row of blocks.
    blocks->LoadFromMemory({0, 0, 4, 4}, 0, {stripes.data(), 16}, kTextureA8R8G8B8);
    std::vector<uint32_t> seen;
    // The level holds compressed blocks, so it has to be decoded to ARGB words; Level would return
    // the raw block bytes.
    ASSERT_TRUE(
        static_cast<qzD3D9Texture*>(blocks->GetNative())->Texture()->ReadLevelArgb(0, seen));
    expectStripes(seen);

    // Fill truncates each channel: 0.5 gives 0x7F.
    plain->Fill({1, 1, 3, 2}, {1.0f, 0.5f, 0.0f, 1.0f});
    // Texel 5 is (1, 1), the first one in the rectangle; texel 4 is (0, 1), just left of it, and
    // stays white.
    EXPECT_EQ(Level(plain.get(), 0)[5], 0xFFFF7F00u);
    EXPECT_EQ(Level(plain.get(), 0)[4], 0xFFFFFFFFu);
}

TEST_F(HeadlessTexture, BlocksOfTheTexturesOwnFormatAndSizeLoadUnchanged) {
    // Three-colour DXT1 blocks (first end point below the second): encoding their texels again
    // would give four-colour blocks with other bytes.
    const uint8_t blocks[16] = {0x00, 0x00, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA,
                                0x00, 0x00, 0xFF, 0xFF, 0xA5, 0x5A, 0xA5, 0x5A};
    std::unique_ptr<qzTexture> texture(CreateD3D9Texture(*video_, Desc(kTextureDXT1, 8, 4, 1), 0));
    ASSERT_NE(texture, nullptr);
    texture->LoadFromMemory({0, 0, 8, 4}, 0, {blocks, 16}, kTextureDXT1);
    const qzLockedBits locked = texture->Lock({0, 0, 8, 4}, 0);
    ASSERT_NE(locked.bits, nullptr);
    // Two blocks side by side make one row of 16 bytes, so the pitch plays no part in the
    // comparison.
    EXPECT_EQ(std::memcmp(locked.bits, blocks, sizeof blocks), 0);
    texture->Unlock(0);
}

TEST_F(HeadlessTexture, FormatsWithoutASupportedFallbackMakeNoTexture) {
    // Failure comes back as a null pointer, so a caller has to test the result before using it.
    EXPECT_EQ(CreateD3D9Texture(*video_, Desc(kTextureG32R32F, 4, 4, 1), 0), nullptr);
    // Depth formats pass the format check but make textures only as depth-stencils.
    EXPECT_EQ(CreateD3D9Texture(*video_, Desc(kTextureD32, 4, 4, 1), 0), nullptr);
    EXPECT_EQ(CreateD3D9Texture(*video_, Desc(16, 4, 4, 1), 0), nullptr);
}

TEST_F(HeadlessTexture, AResetEmptiesDynamicTexturesAndKeepsManagedOnes) {
    for (const bool dynamic : {false, true}) {
        qzTextureDesc desc = Desc(kTextureA8R8G8B8, 2, 2, 1);
        desc.dynamic = dynamic;
        std::unique_ptr<qzTexture> texture(CreateD3D9Texture(*video_, desc, 0));
        ASSERT_NE(texture, nullptr);
        texture->Fill({0, 0, 2, 2}, {1.0f, 1.0f, 1.0f, 1.0f});
        EXPECT_EQ(Level(texture.get(), 0), std::vector<uint32_t>(4, 0xFFFFFFFFu));

        // A null window resets the device on the current one. The second pass asks for the 16 x 16
        // already in use and its texture is still emptied, so an unchanged size does not skip the
        // reset.
        video_->SetVideoMode(nullptr, {16, 16}, 1);
        // The handle stays loaded either way, so IsLoaded does not tell that a dynamic texture has
        // lost its contents and must be written again.
        EXPECT_TRUE(texture->IsLoaded());
        EXPECT_EQ(Level(texture.get(), 0), std::vector<uint32_t>(4, dynamic ? 0u : 0xFFFFFFFFu))
            << "dynamic " << dynamic;
    }
}

TEST_F(HeadlessTexture, ATextureMayOutliveItsDevice) {
    std::unique_ptr<qzTexture> texture(
        CreateD3D9Texture(*video_, Desc(kTextureA8R8G8B8, 2, 2, 1), 0));
    ASSERT_NE(texture, nullptr);
    video_.reset();
    texture.reset();  // must not touch GL without a context
}

}  // namespace

namespace {

TEST_F(HeadlessTexture, VolumesHaveOneSlicePerDepthStep) {
    qzTextureDesc desc = Desc(kTextureA8R8G8B8, 4, 2, 1);
    desc.kind = kTextureKindVolume;
    desc.width = 3;  // the depth
    std::unique_ptr<qzTexture> texture(CreateD3D9Texture(*video_, desc, 0));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetKind(), kTextureKindVolume);
    auto* volume = static_cast<qzVolumeTexture*>(texture.get());
    EXPECT_EQ(volume->GetDepth(), 3u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    ASSERT_NE(volume->GetSlice(2), nullptr);
    EXPECT_EQ(volume->GetSlice(3), nullptr);
    EXPECT_EQ(volume->GetSlice(2)->GetKind(), kTextureKindVolumeSlice);
    // A slice takes the used size, 4 x 2; the 3 in width only counted the slices.
    EXPECT_EQ(volume->GetSlice(2)->GetWidth(), 4.0f);
    EXPECT_EQ(volume->GetSlice(2)->GetFormat(), kTextureA8R8G8B8);

    // A depth no device takes makes no volume and no slices.
    desc.width = 0x40000000;
    EXPECT_EQ(CreateD3D9Texture(*video_, desc, 0), nullptr);
}

class HeadlessDepthStencil : public HeadlessTexture {};

TEST_F(HeadlessDepthStencil, ReportsItsSizeAndCode13AndComesBackAfterAReset) {
    qzDepthStencil depth(video_.get(), 24, 16, d3d::kFormatD24S8, true, 0, 0);
    ASSERT_NE(depth.Surface(), nullptr);
    EXPECT_EQ(depth.GetKind(), kTextureKindDepthStencil);
    // This is the texture layer's own code, a different numbering from the Direct3D format that
    // the surface reports.
    EXPECT_EQ(depth.GetFormat(), 13u);
    EXPECT_EQ(depth.GetWidth(), 24.0f);
    EXPECT_EQ(depth.Surface()->GetFormat(), d3d::kFormatD24S8);
    video_->SetVideoMode(nullptr, {16, 16}, 1);
    // The surface is asked for again after the reset; the pointer from before it is not kept.
    ASSERT_NE(depth.Surface(), nullptr);
    EXPECT_EQ(depth.Surface()->Height(), 16u);

    qzDepthStencil colour(video_.get(), 4, 4, d3d::kFormatA8R8G8B8, false, 0, 0);
    // A colour format still builds the object but leaves it without a surface, so users have to
    // test Surface() for null.
    EXPECT_EQ(colour.Surface(), nullptr);
}

}  // namespace
