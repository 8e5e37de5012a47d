// The sprite renderer on a device in memory: the rings, the quads and their texture
// coordinates, the pixel-to-clip matrix, the viewport stack, and the layout of text.
#include "video/sprite_renderer.h"

#include "tests/video/recording_video.h"
#include "video/font.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Glyph `c` sits at texels (8c, 0) to (8c + 8, 12) of one wide page; every character advances
// 10 pixels and '^' 7, so drawn characters can be read back from their texture coordinates.
class GridFont : public qzFont {
public:
    GridFont() : qzFont(12), page(8.0f * 256.0f, 16.0f) { lineSpacing = 15; }
    void CreateGlyphs(const qzCharArray& characters) override {
        for (char16_t c : characters) {
            const float left = 8.0f * static_cast<float>(c);
            InsertGlyph(c, {&page, left, 0.0f, left + 8.0f, 12.0f, c == u'^' ? 7.0f : 10.0f});
        }
    }
    SizedTexture page;
};

struct Glyph {
    char16_t character;
    float x, y;
    qzColour colour;
};

class SpriteRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        SpriteViewportStack().clear();
        renderer = std::make_unique<qzSpriteRenderer>(&video);
        ASSERT_NE(SpriteShaderAlpha, nullptr);
    }
    void TearDown() override {
        renderer.reset();
        SpriteViewportStack().clear();
    }

    // Every glyph drawn since the last call, in order.
    std::vector<Glyph> TakeGlyphs() {
        std::vector<Glyph> glyphs;
        for (const RecordedDraw& draw : video.draws) {
            for (size_t q = 0; q < draw.corners.size(); q += 4) {
                const qzSpriteVertex& corner = draw.corners[q];
                const float texel = corner.u * font.page.GetWidth() - 0.5f;
                glyphs.push_back({static_cast<char16_t>(std::lround(texel / 8.0f)),
                                  corner.x,
                                  corner.y,
                                  {corner.r, corner.g, corner.b, corner.a}});
            }
        }
        video.draws.clear();
        return glyphs;
    }
    static std::u16string Characters(const std::vector<Glyph>& glyphs) {
        std::u16string text;
        for (const Glyph& glyph : glyphs) {
            text += glyph.character;
        }
        return text;
    }
    // The lines of drawn text, top to bottom, with the x of each line's first glyph.
    std::vector<std::pair<std::u16string, float>> Lines() {
        std::vector<std::pair<std::u16string, float>> lines;
        float y = -1.0f;
        for (const Glyph& glyph : TakeGlyphs()) {
            if (lines.empty() || glyph.y != y) {
                lines.push_back({u"", glyph.x});
                y = glyph.y;
            }
            lines.back().first += glyph.character;
        }
        return lines;
    }

    RecordingVideo video;
    GridFont font;
    std::unique_ptr<qzSpriteRenderer> renderer;
    SizedTexture texture{64.0f, 64.0f};
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
};

TEST_F(SpriteRendererTest, QuadsCarryTheirCornersColoursAndTexelCentres) {
    renderer->DrawSprite(&texture, {0, 0, 64, 64}, {10, 20, 74, 84}, {0.5f, 0.25f, 1, 1},
                         SpriteShaderAlpha);
    ASSERT_EQ(video.draws.size(), 1u);
    const RecordedDraw& draw = video.draws[0];
    EXPECT_EQ(draw.texture, &texture);
    ASSERT_EQ(draw.corners.size(), 4u);
    const struct {
        float x, y, u, v;
    } expected[] = {{10, 20, 0.5f / 64, 0.5f / 64},
                    {10, 84, 0.5f / 64, 64.5f / 64},
                    {74, 84, 64.5f / 64, 64.5f / 64},
                    {74, 20, 64.5f / 64, 0.5f / 64}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(draw.corners[i].x, expected[i].x) << i;
        EXPECT_EQ(draw.corners[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(draw.corners[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(draw.corners[i].v, expected[i].v) << i;
        EXPECT_EQ(draw.corners[i].g, 0.25f);
    }
    const std::vector<uint16_t> triangles(video.indexBuffer->indices.begin(),
                                          video.indexBuffer->indices.begin() + 6);
    EXPECT_EQ(triangles, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
}

TEST_F(SpriteRendererTest, RingsAppendUntilABatchWouldReachTheEndThenDiscard) {
    const struct {
        int32_t offset, quads, lockedAt;
        uint32_t mode;
    } cases[] = {
        {0, 1, 0, kLockNoOverwrite},         {16000, 95, 16000, kLockNoOverwrite},  // ends at 16380
        {16375, 2, 16375, kLockNoOverwrite},  // ends at 16383, one before the end
        {16376, 2, 0, kLockDiscard},          // would end exactly at the end
        {16382, 2, 0, kLockDiscard},         {0, 4096, 0, kLockDiscard},  // the whole ring
    };
    for (const auto& c : cases) {
        renderer->VertexRing()->offset = c.offset;
        renderer->Begin(c.quads, &texture, SpriteShaderAlpha);
        for (int q = 0; q < c.quads; ++q) {
            renderer->AddQuadAt({0, 0, 1, 1}, {0, 0}, white);
        }
        renderer->Flush(c.quads, false);
        const RecordedLock& lock = video.vertexBuffer->locks.back();
        EXPECT_EQ(lock.first, c.lockedAt) << c.offset;
        EXPECT_EQ(lock.count, 4 * c.quads) << c.offset;
        EXPECT_EQ(lock.flags, c.mode) << c.offset;
        EXPECT_EQ(renderer->VertexRing()->start, c.lockedAt) << c.offset;
        EXPECT_EQ(video.vertexBuffer->base, c.lockedAt) << c.offset;
        EXPECT_EQ(renderer->VertexRing()->offset, c.lockedAt + 4 * c.quads) << c.offset;
    }
    // The indices were written once, for every quad the ring holds, when the renderer was
    // made; no batch locks them, and each quad's triangles start at its own first corner.
    ASSERT_EQ(video.indexBuffer->locks.size(), 1u);
    EXPECT_EQ(video.indexBuffer->locks[0].first, 0);
    EXPECT_EQ(video.indexBuffer->locks[0].count, qzSpriteRenderer::kRingIndices);
    const std::vector<uint16_t>& indices = video.indexBuffer->indices;
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{16380, 16382, 16381, 16380, 16383, 16382}));
}

TEST_F(SpriteRendererTest, RefusedBatchesAndExtraQuadsTouchNothing) {
    const size_t locks = video.vertexBuffer->locks.size();
    for (qzTexture* t : {static_cast<qzTexture*>(nullptr), static_cast<qzTexture*>(&texture)}) {
        renderer->Begin(1, t, t ? nullptr : SpriteShaderAlpha);
        renderer->AddQuad({0, 0, 1, 1}, {0, 0, 1, 1}, white);
        renderer->Flush(1, true);
    }
    renderer->Begin(5000, &texture, SpriteShaderAlpha);  // more than the rings hold
    renderer->Flush(5000, true);
    EXPECT_EQ(video.vertexBuffer->locks.size(), locks);
    EXPECT_TRUE(video.draws.empty());
    EXPECT_EQ(renderer->VertexRing()->offset, 0);

    // A batch draws at most the quads it was begun with.
    renderer->Begin(1, &texture, SpriteShaderAlpha);
    renderer->AddQuad({0, 0, 1, 1}, {0, 0, 1, 1}, white);
    renderer->AddQuad({0, 0, 1, 1}, {5, 5, 6, 6}, white);
    renderer->Flush(2, true);
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].corners.size(), 4u);
    EXPECT_EQ(renderer->VertexRing()->offset, 4);
}

TEST_F(SpriteRendererTest, WorldMatrixTakesPixelsToClipSpace) {
    qzShaderVar* world = nullptr;
    ASSERT_TRUE(renderer->Find(GetShaderVarId(u"World"), world));
    const auto clip = [&](float x, float y) {
        qzMatrix m;
        std::memcpy(m.m, world->Pointer(), sizeof m.m);
        return m.TransformPoint({x, y, 0.0f});
    };
    renderer->FillRect({0, 0, 800, 600}, white, SpriteShaderSolid);
    EXPECT_EQ(clip(0, 0).x, -1.0f);
    EXPECT_EQ(clip(0, 0).y, 1.0f);
    EXPECT_EQ(clip(800, 600).x, 1.0f);
    EXPECT_EQ(clip(800, 600).y, -1.0f);

    // Offsets are whole pixels; the transform comes first.
    renderer->drawingOffset = {10.7f, -3.2f};
    renderer->originOffset = {-0.5f, 0.0f};
    qzMatrix doubled = kIdentityMatrix;
    doubled.PreScale({2.0f, 2.0f, 1.0f});
    renderer->SetTransform(doubled);
    renderer->FillRect({0, 0, 1, 1}, white, SpriteShaderSolid);
    EXPECT_FLOAT_EQ(clip(5.0f, 5.0f).x, (10.0f + 10.0f) / 400.0f - 1.0f);
    EXPECT_FLOAT_EQ(clip(5.0f, 5.0f).y, 1.0f - (10.0f - 3.0f) / 300.0f);
}

TEST_F(SpriteRendererTest, AlignmentFlagsMoveTheQuadAndThePosition) {
    const struct {
        uint32_t quad, screen;
        float x, y;
    } cases[] = {
        {0, 0, 100, 100},       {0x02, 0, 100, 90},   // up by half the quad's 20
        {0x04, 0, 100, 80},                           // up by all of it
        {0x06, 0, 100, 90},                           // 0x02 wins
        {0x10, 0, 95, 100},                           // left by half the quad's 10
        {0x30, 0, 95, 100},                           // 0x10 wins
        {0x20, 0x20, 890, 100}, {0, 0x02, 100, 400},  // down by half the viewport
        {0, 0x04, 100, 700},    {0x12, 0x12, 495, 390},
        {9, 0x01, 100, 100},  // bits that mean nothing
    };
    for (const auto& c : cases) {
        renderer->DrawSpriteAligned(&texture, {0, 0, 10, 20}, c.quad, {100, 100}, c.screen, white,
                                    SpriteShaderAlpha);
        ASSERT_FALSE(video.draws.empty());
        EXPECT_EQ(video.draws.back().corners[0].x, c.x) << c.quad << " " << c.screen;
        EXPECT_EQ(video.draws.back().corners[0].y, c.y) << c.quad << " " << c.screen;
    }
}

TEST_F(SpriteRendererTest, VisibilityOfRectanglesAgainstTheViewport) {
    renderer->FillRect({0, 0, 1, 1}, white, SpriteShaderSolid);  // takes the viewport's size
    const struct {
        float x, y, rx, ry;
        bool visible;
    } cases[] = {
        {400, 300, 10, 10, true},  {-5, 300, 10, 10, true},   {-11, 300, 10, 10, false},
        {810, 300, 10, 10, true},  {811, 300, 10, 10, false}, {400, -11, 10, 10, false},
        {400, 611, 10, 10, false}, {400, 609, 10, 10, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderer->IsRectVisible({c.x, c.y}, {c.rx, c.ry}), c.visible)
            << c.x << "," << c.y;
    }
    renderer->originOffset = {-20.0f, 0.0f};
    EXPECT_TRUE(renderer->IsRectVisible({825, 300}, {10, 10}));
    renderer->originOffset = {};

    // A child viewport counts from the moment it is pushed, before anything is drawn in it.
    renderer->SetViewport(0, {0, 0, 800, 600}, 0, 1);
    renderer->PushClippedViewport(0, {100, 100, 300, 200}, 0, 1);
    EXPECT_TRUE(renderer->IsRectVisible({150, 50}, {10, 10}));
    EXPECT_FALSE(renderer->IsRectVisible({250, 50}, {10, 10}));
    renderer->PopViewport();
    EXPECT_TRUE(renderer->IsRectVisible({250, 50}, {10, 10}));
}

TEST_F(SpriteRendererTest, ClippedChildViewportKeepsItsOriginAndPopsBack) {
    renderer->SetViewport(0, {100, 100, 300, 300}, 0, 1);
    renderer->drawingOffset = {3, 4};
    renderer->PushClippedViewport(0, {-10, -10, 50, 50}, 0, 1);
    // The drawing offset at the push moves the child's viewport with everything drawn.
    EXPECT_EQ(video.viewport, (qzFloatRect{103, 104, 153, 154}));
    EXPECT_EQ(renderer->originOffset.x, -10.0f);
    EXPECT_EQ(renderer->originOffset.y, -10.0f);
    EXPECT_EQ(renderer->drawingOffset.x, 0.0f);

    // A grandchild inside the child is relative to the child's unclipped corner.
    renderer->PushClippedViewport(0, {20, 30, 200, 40}, 0, 1);
    EXPECT_EQ(video.viewport, (qzFloatRect{113, 124, 153, 134}));
    EXPECT_EQ(renderer->originOffset.x, 0.0f);

    renderer->PopViewport();
    EXPECT_EQ(video.viewport, (qzFloatRect{103, 104, 153, 154}));
    EXPECT_EQ(renderer->originOffset.x, -10.0f);
    renderer->PopViewport();
    EXPECT_EQ(video.viewport, (qzFloatRect{100, 100, 300, 300}));
    EXPECT_EQ(renderer->drawingOffset.x, 3.0f);
    EXPECT_EQ(renderer->drawingOffset.y, 4.0f);
    renderer->PopViewport();
    renderer->PopViewport();  // an empty stack is left alone
    EXPECT_TRUE(SpriteViewportStack().empty());
}

TEST_F(SpriteRendererTest, EmptyViewportsDisableDrawingUntilOneHasArea) {
    const struct {
        qzFloatRect rect;
        bool virtualResolution;
        bool enabled;
    } cases[] = {
        {{10, 10, 10, 50}, false, false},  // no width
        {{10, 10, 50, 10}, false, false},  // no height
        {{10, 10, 5, 50}, false, false},   // inside out
        {{10, 10, 11, 11}, false, true},
        {{0, 0, 0.4f, 100}, true, false},  // under one screen pixel once scaled
        {{0, 0, 0.5f, 100}, true, true},
    };
    for (const auto& c : cases) {
        if (c.virtualResolution) {
            renderer->SetVirtualResolution(400, 300);
        } else {
            renderer->ResetVirtualResolution();
        }
        video.draws.clear();
        renderer->SetViewport(0, c.rect, 0, 1);
        EXPECT_EQ(renderer->IsEnabled(), c.enabled);
        renderer->FillRect({0, 0, 10, 10}, white, SpriteShaderSolid);
        EXPECT_EQ(video.draws.size(), c.enabled ? 1u : 0u);
    }
    // A child clipped away entirely is empty too; popping back draws again.
    renderer->ResetVirtualResolution();
    renderer->SetViewport(0, {0, 0, 100, 100}, 0, 1);
    renderer->PushClippedViewport(0, {150, 0, 200, 50}, 0, 1);
    EXPECT_FALSE(renderer->IsEnabled());
    renderer->PopViewport();
    EXPECT_TRUE(renderer->IsEnabled());
}

TEST_F(SpriteRendererTest, VirtualResolutionScalesViewportsAndHalfSizes) {
    renderer->SetVirtualResolution(400, 300);
    EXPECT_EQ(renderer->scaleX, 2.0f);
    EXPECT_EQ(renderer->scaleY, 2.0f);
    renderer->SetViewport(0, {10.3f, 0, 400, 300}, 0, 1);
    EXPECT_EQ(video.viewport, (qzFloatRect{20, 0, 800, 600}));
    renderer->FillRect({0, 0, 1, 1}, white, SpriteShaderSolid);
    EXPECT_EQ(renderer->HalfSize().x, 195.0f);
    EXPECT_EQ(renderer->HalfSize().y, 150.0f);
    renderer->ResetVirtualResolution();
    EXPECT_EQ(renderer->scaleX, 1.0f);
}

TEST_F(SpriteRendererTest, ColourCodesPickColoursAndAreNotDrawn) {
    const qzColour half{0.5f, 0.5f, 0.5f, 1.0f};
    renderer->DrawText(u"^1Hello ^7World", &font, {0, 0}, half, SpriteShaderAlpha);
    std::vector<Glyph> glyphs = TakeGlyphs();
    ASSERT_EQ(Characters(glyphs), u"Hello World");
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const bool red = i < 6;
        EXPECT_EQ(glyphs[i].colour.r, 0.5f) << i;
        EXPECT_EQ(glyphs[i].colour.g, red ? 0.0f : 0.5f) << i;
        EXPECT_EQ(glyphs[i].x, 10.0f * static_cast<float>(i)) << i;
    }
    const struct {
        const char16_t* text;
        const char16_t* drawn;
    } cases[] = {
        {u"100^^2", u"100^2"}, {u"^9x", u"x"}, {u"abc^", u"abc^"}, {u"^", u"^"}, {u"", u""},
    };
    for (const auto& c : cases) {
        renderer->DrawText(c.text, &font, {0, 0}, white, SpriteShaderAlpha);
        glyphs = TakeGlyphs();
        EXPECT_EQ(Characters(glyphs), c.drawn);
        for (const Glyph& glyph : glyphs) {
            EXPECT_EQ(glyph.colour.g, 1.0f);
        }
    }
    // "^^" advances by the '^' glyph.
    renderer->DrawText(u"1^^2", &font, {0, 0}, white, SpriteShaderAlpha);
    EXPECT_EQ(TakeGlyphs()[2].x, 17.0f);
}

// Letters on a page of a power-of-two size, digits on one of another size: a text switching
// between them, longer than the renderer lays out at once, draws every glyph from its own page
// at its own texture coordinates, one draw for each run of glyphs on one page.
TEST_F(SpriteRendererTest, LongTextOnTwoPagesDrawsOneDrawPerRunOfAPage) {
    class TwoPageFont : public qzFont {
    public:
        TwoPageFont() : qzFont(12), letters(256.0f, 16.0f), digits(100.0f, 10.0f) {}
        void CreateGlyphs(const qzCharArray& characters) override {
            for (char16_t c : characters) {
                const bool digit = c >= u'0' && c <= u'9';
                const float left = digit ? 9.0f * static_cast<float>(c - u'0') : 3.0f;
                InsertGlyph(c, {digit ? &digits : &letters, left, 1.0f, left + 7.0f, 9.0f, 10.0f});
            }
        }
        SizedTexture letters, digits;
    } twoPages;
    std::u16string text;
    for (int i = 0; i < 100; ++i) {
        text += i % 3 == 0 ? u"ab^2c" : u"4^^7";
    }
    renderer->DrawText(qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size())),
                       &twoPages, {0.5f, 2.0f}, white, SpriteShaderAlpha);
    std::vector<char16_t> drawn;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'^' && text[i + 1] != u'^') {
            ++i;
        } else {
            drawn.push_back(text[i] == u'^' ? text[++i] : text[i]);
        }
    }
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t g = 0;
    for (const RecordedDraw& draw : video.draws) {
        ASSERT_FALSE(draw.corners.empty());
        for (size_t q = 0; q < draw.corners.size(); q += 4, ++g) {
            ASSERT_LT(g, drawn.size());
            const bool digit = isDigit(drawn[g]);
            const SizedTexture& page = digit ? twoPages.digits : twoPages.letters;
            EXPECT_EQ(draw.texture, &page) << g;
            const float left = digit ? 9.0f * static_cast<float>(drawn[g] - u'0') : 3.0f;
            EXPECT_EQ(draw.corners[q].u, (left + 0.5f) / page.GetWidth()) << g;
            EXPECT_EQ(draw.corners[q + 2].u, (left + 7.5f) / page.GetWidth()) << g;
            EXPECT_EQ(draw.corners[q + 2].v, 9.5f / page.GetHeight()) << g;
            EXPECT_EQ(draw.corners[q].x, 10.0f * static_cast<float>(g)) << g;
            EXPECT_EQ(draw.corners[q].y, 2.0f) << g;
        }
    }
    EXPECT_EQ(g, drawn.size());
    // A run ends where the page changes or the layout's stretch of 128 glyphs does.
    size_t runs = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
        runs += k % 128 == 0 || isDigit(drawn[k]) != isDigit(drawn[k - 1]) ? 1 : 0;
    }
    EXPECT_EQ(video.draws.size(), runs);
}

// An effect of several passes would draw the first pass of every glyph before the second of
// any, blending overlaps in another order: its text is drawn glyph by glyph.
TEST_F(SpriteRendererTest, TextOfAnEffectOfSeveralPassesIsDrawnGlyphByGlyph) {
    class TwoPassShader : public qzShaderInstance {
    public:
        TwoPassShader() : qzShaderInstance(nullptr, u"", qzPropertyList()) {}
        int32_t GetFragmentCount(int32_t, int32_t) override { return 2; }
    } twoPasses;
    renderer->DrawText(u"abc", &font, {0, 0}, white, SpriteShaderAlpha);
    EXPECT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(Characters(TakeGlyphs()), u"abc");
    renderer->DrawText(u"abc", &font, {0, 0}, white, &twoPasses);
    ASSERT_EQ(video.draws.size(), 3u);
    for (const RecordedDraw& draw : video.draws) {
        EXPECT_EQ(draw.corners.size(), 4u);
    }
    EXPECT_EQ(Characters(TakeGlyphs()), u"abc");
}

TEST_F(SpriteRendererTest, RangesStopAtTheirEndOrANul) {
    const char16_t withNul[] = {u'a', u'b', 0, u'c'};
    const qzSharedString text = qzSharedString::FromWide(withNul, 4);
    renderer->DrawTextRange(text, {0, 4}, &font, {0, 0}, white, SpriteShaderAlpha, 0);
    EXPECT_EQ(Characters(TakeGlyphs()), u"ab");
    renderer->DrawTextRange(u"abcdef", {2, 0}, &font, {0, 0}, white, SpriteShaderAlpha, 0);
    EXPECT_TRUE(TakeGlyphs().empty());
    renderer->DrawTextRange(u"abcdef", {4, 10}, &font, {0, 0}, white, SpriteShaderAlpha, 0);
    EXPECT_EQ(Characters(TakeGlyphs()), u"ef");
    // A range whose last character is "^" draws it; pens are whole pixels less the offset.
    font.offsetX = 2.0f;
    renderer->DrawTextRange(u"ab^1c", {1, 2}, &font, {10.9f, 3.5f}, white, SpriteShaderAlpha, 0);
    const std::vector<Glyph> glyphs = TakeGlyphs();
    EXPECT_EQ(Characters(glyphs), u"b^");
    EXPECT_EQ(glyphs[0].x, 8.0f);
    EXPECT_EQ(glyphs[0].y, 3.0f);
}

TEST_F(SpriteRendererTest, JustifiedRangesWidenOnlyTheirBlanks) {
    const struct {
        const char16_t* text;
        float width;
        float lastX;
    } cases[] = {
        {u"a b c", 70, 60},  // 50 wide: each blank 10 more
        {u"a^1 b", 50, 40},  // codes take no room
        {u"abc", 100, 20},   // no blanks
        {u"a b c", 40, 40},  // already wider
    };
    for (const auto& c : cases) {
        const qzSharedString text(c.text);
        renderer->DrawTextJustifiedRange(text, {0, text.Length()}, &font, {0, 0}, white,
                                         SpriteShaderAlpha, c.width);
        EXPECT_EQ(TakeGlyphs().back().x, c.lastX) << std::string(c.text, c.text + 3);
    }
}

TEST_F(SpriteRendererTest, BoxedTextWrapsAlignsAndBreaks) {
    using LineList = std::vector<std::pair<std::u16string, float>>;
    const struct {
        const char16_t* text;
        float width;
        int32_t mode;
        LineList lines;
    } cases[] = {
        {u"one two three", 70, 0, {{u"one two", 5}, {u"three", 5}}},
        {u"one\u2026two three", 200, 0, {{u"one", 5}, {u"two three", 5}}},
        {u"one two three", 75, 1, {{u"one two", 10}, {u"three", 30}}},
        {u"one two three", 80, 2, {{u"one two", 10}, {u"three", 20}}},
        // Justified: a wrapped line and one ending in a forced break stretch, the last does not.
        {u"ab c\u2026d e", 100, 3, {{u"ab c", 5}, {u"d e", 5}}},
        // A word wider than the box breaks where it reaches the edge.
        {u"abcdefgh ij", 30, 0, {{u"abc", 5}, {u"def", 5}, {u"gh", 5}, {u"ij", 5}}},
        {u"^2abcdef", 25, 0, {{u"ab", 5}, {u"cd", 5}, {u"ef", 5}}},
        {u"abcd\u2026e", 20, 0, {{u"ab", 5}, {u"cd", 5}, {u"e", 5}}},
        {u"wide", 3, 0, {{u"w", 5}, {u"i", 5}, {u"d", 5}, {u"e", 5}}},
    };
    for (const auto& c : cases) {
        renderer->DrawTextInBox(c.text, &font, {5, 7, 5 + c.width, 8}, c.mode, white,
                                SpriteShaderAlpha);
        EXPECT_EQ(Lines(), c.lines) << std::string(c.text, c.text + 5) << " " << c.mode;
    }
    // Lines follow at the font's line spacing, past the box's bottom; justified lines stretch.
    renderer->DrawTextInBox(u"ab c\u2026d e", &font, {0, 7, 100, 8}, 3, white, SpriteShaderAlpha);
    const std::vector<Glyph> glyphs = TakeGlyphs();
    ASSERT_EQ(glyphs.size(), 7u);
    EXPECT_EQ(glyphs[3].x, 90.0f);  // "ab c" is 40 wide: its blank takes 60 more
    EXPECT_EQ(glyphs[6].x, 20.0f);  // the last line as it is
    EXPECT_EQ(glyphs[0].y, 7.0f);
    EXPECT_EQ(glyphs[4].y, 22.0f);
}

TEST_F(SpriteRendererTest, TheSharedShadersFollowTheLiveRenderers) {
    qzShaderInstance* alpha = SpriteShaderAlpha;
    EXPECT_EQ(alpha->Parent(), renderer.get());
    auto second = std::make_unique<qzSpriteRenderer>(&video);
    EXPECT_EQ(SpriteShaderAlpha, alpha);  // made once
    renderer.reset();
    EXPECT_EQ(alpha->Parent(), second.get());
    second.reset();
    EXPECT_EQ(SpriteShaderAlpha, nullptr);
}

}  // namespace
