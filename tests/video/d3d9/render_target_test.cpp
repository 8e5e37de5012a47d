// Render targets on the headless device: exact pixels through the target stack, the stacks'
// depth and order rules, the viewport that follows the target, the temporary pools' reuse
// rules and what a reset does to all of them.
#include "video/d3d9/render_target.h"
#include "app/window.h"
#include "platform/d3d/d3d_render_target.h"
#include "platform/d3d/direct3d.h"
#include "tests/video/headless_drawing.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/depth_stencil.h"
#include "video/shader_instance.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

constexpr uint32_t kFormatA8R8G8B8Code = kTextureA8R8G8B8;

// Stands in for pooled objects on a device without a layer; counts its live instances.
class FakeTexture : public qzTexture {
public:
    explicit FakeTexture(uint32_t kind) : kind_(kind) { ++live; }
    ~FakeTexture() override { --live; }
    uint32_t GetKind() const override { return kind_; }
    uint32_t GetFormat() const override { return 0; }
    static inline int live = 0;

private:
    uint32_t kind_;
};

// Counts creations; without a layer device it makes fakes instead of device objects.
class CountingVideo : public qzD3D9Video {
public:
    qzTexture* CreateTexture(const qzTextureDesc& desc, uint32_t key) override {
        ++created;
        return Device() ? qzD3D9Video::CreateTexture(desc, key) : new FakeTexture(desc.kind);
    }
    qzTexture* CreateRenderTarget(const qzTextureDesc& desc, uint32_t type,
                                  uint32_t quality) override {
        ++created;
        return Device() ? qzD3D9Video::CreateRenderTarget(desc, type, quality)
                        : new FakeTexture(kTextureKindRenderTarget);
    }
    qzTexture* CreateDepthStencil(qzSize size, uint32_t format, bool discard, qzTexture* match,
                                  uint32_t type, uint32_t quality) override {
        ++created;
        return Device()
                   ? qzD3D9Video::CreateDepthStencil(size, format, discard, match, type, quality)
                   : new FakeTexture(kTextureKindDepthStencil);
    }
    int created = 0;
};

qzTextureDesc Desc(uint32_t width, uint32_t height, uint32_t kind = kTextureKind2D) {
    qzTextureDesc desc;
    desc.format = kFormatA8R8G8B8Code;
    desc.kind = kind;
    desc.usedWidth = desc.width = width;
    desc.usedHeight = desc.height = height;
    desc.mipLevels = 1;
    return desc;
}

TEST(TempBufferPools, ReuseOnlyFreeExactMatches) {
    CountingVideo video;
    qzTexture* a = video.AcquireTempTexture(Desc(16, 16));
    qzTexture* b = video.AcquireTempTexture(Desc(16, 16));
    EXPECT_NE(a, b);  // in use: equal requests get separate entries
    video.ReleaseTempBuffer(a);
    EXPECT_EQ(video.AcquireTempTexture(Desc(16, 16)), a);
    EXPECT_EQ(video.created, 2);

    // Every byte of the descriptor counts, the pad byte included.
    video.ReleaseTempBuffer(a);
    qzTextureDesc padded = Desc(16, 16);
    padded.padding = 1;
    EXPECT_NE(video.AcquireTempTexture(padded), a);
    EXPECT_EQ(video.created, 3);

    // Render targets match on the descriptor and both multisample values.
    qzTexture* target = video.AcquireTempRenderTarget(Desc(8, 8), 0, 0);
    video.ReleaseTempBuffer(target);
    EXPECT_NE(video.AcquireTempRenderTarget(Desc(8, 8), 2, 0), target);
    EXPECT_EQ(video.AcquireTempRenderTarget(Desc(8, 8), 0, 0), target);

    // Depth-stencils match on size, format, discard and multisampling.
    qzTexture* depth = video.AcquireTempDepthStencil({8, 8}, 13, false, 0, 0);
    video.ReleaseTempBuffer(depth);
    const struct {
        qzSize size;
        uint32_t format;
        bool discard;
        uint32_t type, quality;
    } misses[] = {{{8, 4}, 13, false, 0, 0},
                  {{8, 8}, 14, false, 0, 0},
                  {{8, 8}, 13, true, 0, 0},
                  {{8, 8}, 13, false, 4, 0},
                  {{8, 8}, 13, false, 0, 1}};
    for (const auto& m : misses) {
        EXPECT_NE(video.AcquireTempDepthStencil(m.size, m.format, m.discard, m.type, m.quality),
                  depth);
    }
    EXPECT_EQ(video.AcquireTempDepthStencil({8, 8}, 13, false, 0, 0), depth);
    // A release goes to the pool of the object's kind only; null and strangers are ignored.
    video.ReleaseTempBuffer(nullptr);
    FakeTexture stranger(kTextureKind2D);
    video.ReleaseTempBuffer(&stranger);
    video.FreeTempBuffers(true);
    EXPECT_EQ(FakeTexture::live, 1);
}

TEST(TempBufferPools, FreeingSparesObjectsInUse) {
    CountingVideo video;
    qzTexture* kept = video.AcquireTempTexture(Desc(4, 4));
    qzTexture* dropped = video.AcquireTempTexture(Desc(4, 4));
    video.AcquireTempDepthStencil({4, 4}, 13, false, 0, 0);
    const int before = FakeTexture::live;
    video.FreeTempBuffers(false);  // all in use: nothing goes
    EXPECT_EQ(FakeTexture::live, before);
    video.ReleaseTempBuffer(dropped);
    video.FreeTempBuffers(false);
    EXPECT_EQ(FakeTexture::live, before - 1);
    video.ReleaseTempBuffer(kept);
    EXPECT_EQ(video.AcquireTempTexture(Desc(4, 4)), kept);  // the free entry survived nothing
    video.FreeTempBuffers(true);
    EXPECT_EQ(FakeTexture::live, 0);
}

TEST(TempBufferPools, DeviceTakesItsObjectsWithIt) {
    {
        CountingVideo video;
        video.AcquireTempTexture(Desc(4, 4));
        video.AcquireTempRenderTarget(Desc(4, 4), 0, 0);
    }
    EXPECT_EQ(FakeTexture::live, 0);
}

class TargetDevice : public HeadlessDrawing<CountingVideo> {
protected:
    std::unique_ptr<qzRenderTarget> MakeTarget(uint32_t width, uint32_t height) {
        return std::unique_ptr<qzRenderTarget>(static_cast<qzRenderTarget*>(
            video.CreateRenderTarget(Desc(width, height, kTextureKindRenderTarget), 0, 0)));
    }

    // The left half of clip space in one colour.
    void DrawLeftHalf(uint32_t colour) { DrawRect(-1.0f, -1.0f, 0.0f, 1.0f, colour); }

    std::vector<uint32_t> BackBuffer() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    static std::vector<uint32_t> TargetPixels(const qzRenderTarget& target) {
        std::vector<uint32_t> pixels;
        EXPECT_NE(target.Surface(), nullptr);
        if (target.Surface()) {
            EXPECT_TRUE(d3d::ReadRenderTarget(*target.Surface(), pixels));
        }
        return pixels;
    }
};

TEST_F(TargetDevice, PushedTargetTakesTheDrawingAndThePopRestoresTheBackBuffer) {
    std::unique_ptr<qzRenderTarget> target = MakeTarget(4, 4);
    ASSERT_NE(target->Surface(), nullptr);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    video.PushRenderTarget(target.get(), 0);
    EXPECT_EQ(video.GetRenderTarget(), target.get());
    EXPECT_EQ(video.viewportWidth, 4);
    video.Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawLeftHalf(0xFF00FF00u);  // the viewport follows the target: two of its four columns
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.GetRenderTarget(), nullptr);
    EXPECT_EQ(video.viewportWidth, kSize);
    DrawLeftHalf(0xFFFFFFFFu);  // and back on the back buffer: four of its eight
    video.EndScene();

    const std::vector<uint32_t> inside = TargetPixels(*target);
    ASSERT_EQ(inside.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(inside[i], i % 4 < 2 ? 0xFF00FF00u : 0xFFFF0000u) << i;
    }
    const std::vector<uint32_t> screen = BackBuffer();
    ASSERT_EQ(screen.size(), static_cast<size_t>(kSize * kSize));
    for (int i = 0; i < kSize * kSize; ++i) {
        EXPECT_EQ(screen[i], i % kSize < kSize / 2 ? 0xFFFFFFFFu : 0xFF0000FFu) << i;
    }
}

TEST_F(TargetDevice, StackOrderAndDepth) {
    std::unique_ptr<qzRenderTarget> a = MakeTarget(4, 4);
    std::unique_ptr<qzRenderTarget> b = MakeTarget(2, 2);
    // A pop with only the bottom entry removes nothing and makes the back buffer current.
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.renderTargetStack.size(), 1u);

    video.PushRenderTarget(a.get(), 0);
    // Index 1 binds without moving the viewport or the current target.
    video.PushRenderTarget(b.get(), 1);
    EXPECT_EQ(video.GetRenderTarget(), a.get());
    EXPECT_EQ(video.viewportWidth, 4);
    // The stack's top is always stored at index 0, so pops restore at index 0.
    const struct {
        qzTexture* popped;
        size_t depth;
        int32_t viewportWidth;
    } pops[] = {{a.get(), 2, 4}, {nullptr, 1, kSize}, {nullptr, 1, kSize}};
    EXPECT_EQ(video.renderTargetStack.back().index, 0);
    for (const auto& p : pops) {
        EXPECT_EQ(video.PopRenderTarget(), p.popped);
        EXPECT_EQ(video.renderTargetStack.size(), p.depth);
        EXPECT_EQ(video.GetRenderTarget(), p.popped);
        EXPECT_EQ(video.viewportWidth, p.viewportWidth);
    }

    // Depth-stencils follow the same rules.
    std::unique_ptr<qzTexture> depth(video.CreateDepthStencil({4, 4}, 13, false, nullptr, 0, 0));
    ASSERT_NE(depth, nullptr);
    video.PushDepthStencil(depth.get(), 0);
    EXPECT_EQ(video.GetDepthStencil(), depth.get());
    EXPECT_EQ(video.PopDepthStencil(), nullptr);
    EXPECT_EQ(video.PopDepthStencil(), nullptr);
    EXPECT_EQ(video.depthStencilStack.size(), 1u);
    EXPECT_EQ(video.GetDepthStencil(), nullptr);
}

TEST_F(TargetDevice, ViewportTruncates) {
    video.SetViewport(nullptr, {10.7f, 2.2f, 15.9f, 6.1f}, 0.0f, 1.0f);
    EXPECT_EQ(video.viewportWidth, 5);
    EXPECT_EQ(video.viewportHeight, 3);
}

TEST_F(TargetDevice, DestroyedTargetLeavesTheStack) {
    std::unique_ptr<qzRenderTarget> target = MakeTarget(4, 4);
    video.PushRenderTarget(target.get(), 0);
    target.reset();
    EXPECT_EQ(video.GetRenderTarget(), nullptr);
    EXPECT_EQ(video.renderTargetStack.back().texture, nullptr);
    video.BeginScene();
    video.Clear(kClearColour, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    video.EndScene();
    EXPECT_EQ(BackBuffer()[0], 0xFF00FF00u);
}

TEST_F(TargetDevice, ResetEmptiesPoolsAndRemakesSurfaces) {
    std::unique_ptr<qzRenderTarget> owned = MakeTarget(4, 4);
    qzTexture* pooled = video.AcquireTempRenderTarget(Desc(4, 4, kTextureKindRenderTarget), 0, 0);
    ASSERT_NE(pooled, nullptr);
    video.ReleaseTempBuffer(pooled);
    video.PushRenderTarget(owned.get(), 0);
    const int created = video.created;

    video.SetVideoMode(nullptr, {kSize, kSize}, 1);
    EXPECT_EQ(video.GetRenderTarget(), nullptr);
    EXPECT_EQ(video.GetDepthStencil(), nullptr);
    ASSERT_NE(owned->Surface(), nullptr);  // targets outlive resets
    // The pool starts again: the same request creates anew.
    video.AcquireTempRenderTarget(Desc(4, 4, kTextureKindRenderTarget), 0, 0);
    EXPECT_EQ(video.created, created + 1);

    video.BeginScene();
    video.SetRenderTarget(owned.get(), 0);
    video.Clear(kClearColour, {1.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    video.SetRenderTarget(nullptr, 0);
    video.EndScene();
    for (uint32_t pixel : TargetPixels(*owned)) {
        EXPECT_EQ(pixel, 0xFFFFFF00u);
    }
}

TEST_F(TargetDevice, CopiesFromATargetIntoATexture) {
    std::unique_ptr<qzRenderTarget> target = MakeTarget(4, 4);
    std::unique_ptr<qzTexture> texture(video.CreateTexture(Desc(4, 4), 0));
    ASSERT_NE(texture, nullptr);
    auto clearTarget = [&](const qzColour& colour) {
        video.SetRenderTarget(target.get(), 0);
        video.Clear(kClearColour, colour, 1.0f, 0);
        video.SetRenderTarget(nullptr, 0);
    };
    video.BeginScene();
    clearTarget({1.0f, 0.0f, 0.0f, 1.0f});
    video.CopySurface(texture.get(), target.get());
    clearTarget({0.0f, 1.0f, 0.0f, 1.0f});
    // The target's top-left 2 x 2 onto the texture's top-right corner.
    video.StretchRect(texture.get(), {2, 0, 4, 2}, target.get(), {0, 0, 2, 2});
    video.EndScene();

    auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
    ASSERT_NE(object->Texture(), nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(object->Texture()->ReadLevel(0, bytes));
    ASSERT_EQ(bytes.size(), 64u);
    for (int i = 0; i < 16; ++i) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, &bytes[static_cast<size_t>(i) * 4], 4);
        const bool corner = i % 4 >= 2 && i / 4 < 2;
        EXPECT_EQ(pixel, corner ? 0xFF00FF00u : 0xFFFF0000u) << i;
    }
}

TEST_F(TargetDevice, DestroyedDepthStencilLeavesTheStack) {
    std::unique_ptr<qzTexture> depth(video.CreateDepthStencil({8, 8}, 13, false, nullptr, 0, 0));
    ASSERT_NE(depth, nullptr);
    video.PushDepthStencil(depth.get(), 0);
    depth.reset();
    EXPECT_EQ(video.GetDepthStencil(), nullptr);
    EXPECT_EQ(video.depthStencilStack.back().texture, nullptr);
}

}  // namespace

namespace {

// A reset unbinds the stages that held textures, each a switch, and empties the stage cache, so
// the same texture binds again afterwards.
TEST_F(TargetDevice, AResetUnbindsTheTextureStages) {
    std::unique_ptr<qzTexture> texture(video.CreateTexture(Desc(2, 2), 0));
    ASSERT_NE(texture, nullptr);
    video.SetTexture(0, texture.get());
    video.SetTexture(5, texture.get());
    const uint32_t start = video.textureSwitches;
    video.SetVideoMode(nullptr, {kSize, kSize}, 1);
    EXPECT_EQ(video.textureSwitches - start, 2u);
    video.SetTexture(0, texture.get());
    EXPECT_EQ(video.textureSwitches - start, 3u);
}

}  // namespace
