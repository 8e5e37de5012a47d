// The sprite renderer on the headless device with the demo's sprite effects: exact pixels of
// filled rectangles, texel-centred sprites and clipped viewports, and golden images of text.
//
// A golden image missing from tests/data/golden is written there when QZ_WRITE_GOLDEN is set
// (look at it before committing it); otherwise a missing or different image fails the test.
#include "app/engine.h"
#include "app/window.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "platform/image/image_coding.h"
#include "tests/temp_folder.h"
#include "video/d3d9/d3d9_video.h"
#include "video/glyph_page.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/statistics_overlay.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"

#include "tests/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The demo's own effect files, reached from the test data folder by going up two levels. The tests
// draw with these, so a change to a demo shader can change the pixels expected here.
const fs::path kDemoSprites =
    fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders" / "Sprite";

// Colours are packed as 0xAARRGGBB, the layout in which the back buffer is read back. Comparisons
// include the alpha byte, so drawn and cleared pixels alike must end up fully opaque.
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Each test calls Open, draws in screen pixels, then compares what Pixels returns. The viewport
// stack is shared outside the renderer, so the fixture empties it around every device it makes.
class SpriteDrawing : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        // The skip returns from SetUp at once, but TearDown still runs; it copes because resetting
        // a null pointer does nothing.
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        for (const char* name :
             {"qzSprite.vsh", "qzSprite.psh", "qzSprite_Solid.QZS", "qzSprite_Alpha.QZS",
              "qzSprite_Add.QZS", "qzSprite_Add_Alpha.QZS"}) {
            // The target is a bare name, so the copy lands in the current folder. Without an
            // overwrite option copy_file throws if the file is already there, so the folder has to
            // start without these files.
            fs::copy_file(kDemoSprites / name, name);
        }
        SpriteViewportStack().clear();
    }
    void TearDown() override {
        // Users go before what they use: the renderer holds a pointer to the video, which was
        // given the window. All three go before the base class finishes with the folder.
        renderer_.reset();
        video_.reset();
        window_.reset();
        SpriteViewportStack().clear();
        TempFolderTest::TearDown();
    }

    // A device of the size with a renderer on it, its viewport the whole screen, cleared.
    void Open(int32_t width, int32_t height, uint32_t background = kBlue) {
        // Lets a test open a second device. Without these resets, assigning the new video below
        // would destroy the old one while the old renderer still pointed at it.
        renderer_.reset();
        video_.reset();
        window_.reset();
        SpriteViewportStack().clear();
        width_ = width;
        height_ = height;
        window_ = qzWindow::CreateHeadless({0, 0, width, height}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {width, height}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        renderer_ = std::make_unique<qzSpriteRenderer>(video_.get());
        // Making a renderer is what sets the shared shaders. The program check matters because a
        // shader that can't draw is replaced by the alpha sprite, which could give the right
        // pixels and hide the failure.
        ASSERT_NE(SpriteShaderSolid, nullptr);
        ASSERT_TRUE(SpriteShaderSolid->HasAllPrograms());
        video_->BeginScene();
        // Unpacks the three colour bytes to the range 0 to 1; 0x60 becomes 96 / 255, about 0.376.
        // The top byte of the background is ignored and alpha is fixed at 1.
        const qzColour clear{((background >> 16) & 0xFF) / 255.0f,
                             ((background >> 8) & 0xFF) / 255.0f, (background & 0xFF) / 255.0f,
                             1.0f};
        video_->Clear(kClearColour, clear, 1.0f, 0);
        renderer_->SetViewport(0, {0, 0, static_cast<float>(width), static_cast<float>(height)}, 0,
                               1);
    }
    // Ends the scene Open began, so it comes after the last draw and once per scene. Pixels are
    // stored row by row: (x, y) is at y * width_ + x.
    std::vector<uint32_t> Pixels() {
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        EXPECT_EQ(pixels.size(), static_cast<size_t>(width_ * height_));
        return pixels;
    }
    // Every pixel inside the rectangle has `inside`, every other one `outside`.
    void ExpectRect(const std::vector<uint32_t>& pixels, qzIntRect rect, uint32_t inside,
                    uint32_t outside) {
        // Both loops stop at the fifth wrong pixel; otherwise a wholly wrong 800 by 600 picture
        // would report 480000 failures.
        int wrong = 0;
        for (int y = 0; y < height_ && wrong < 5; ++y) {
            for (int x = 0; x < width_ && wrong < 5; ++x) {
                // The right and bottom edges are outside: {2, 2, 6, 6} means columns and rows 2 to
                // 5, 16 pixels.
                const bool in =
                    x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const uint32_t pixel = pixels[static_cast<size_t>(y * width_ + x)];
                if (pixel != (in ? inside : outside)) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel;
                }
            }
        }
    }
    void ExpectGolden(const std::vector<uint32_t>& pixels, const std::string& name) {
        ExpectGoldenImage(pixels, width_, height_, name);
    }
    // Needs an open device, since the font is given the video's pointer. An outline of zero leaves
    // both font colours at their defaults.
    std::unique_ptr<qzCachedFont> Font(int32_t size, float outline, float blur) {
        g_Variables.Set(u"FontSize", u"256", true);
        auto font = std::make_unique<qzCachedFont>(video_.get(), u"Sprites", u"DejaVu Sans", size,
                                                   outline > 0.0f);
        font->outline = outline;
        font->blur = blur;
        font->lineSpacing = size + 2;
        if (outline > 0.0f) {
            font->colour1 = {1.0f, 0.84f, 0.25f, 1.0f};
            font->colour2 = {0.16f, 0.08f, 0.0f, 1.0f};
        }
        return font;
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    // Declared in order of dependence, so that implicit destruction, which runs backwards, also
    // takes the renderer first and the window last.
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> renderer_;
};

TEST_F(SpriteDrawing, AScreenSizedSpriteFillsTheViewportExactly) {
    Open(800, 600);
    renderer_->FillRect({0, 0, 800, 600}, {1, 0, 0, 1}, SpriteShaderSolid);
    ExpectRect(Pixels(), {0, 0, 800, 600}, kRed, kBlue);

    Open(800, 600);
    // The margins are 1 left, 2 top, 1 right and 3 bottom, so a picture upside down or half a
    // pixel off can't pass.
    renderer_->FillRect({1, 2, 799, 597}, {0, 1, 0, 1}, SpriteShaderAlpha);
    ExpectRect(Pixels(), {1, 2, 799, 597}, kGreen, kBlue);
}

TEST_F(SpriteDrawing, AShaderThatDrawsNothingIsReplacedByTheAlphaSprite) {
    Open(8, 8);
    // SetUp copies no file of this name, so the effect has nothing to load.
    qzShaderInstance missing(video_.get(), u"Absent.QZS", qzPropertyList());
    // The shared sprite shaders have the live renderer as their parent too, so this one is set up
    // the same way.
    missing.SetParent(renderer_.get());
    renderer_->FillRect({2, 2, 6, 6}, {1, 0, 0, 1}, &missing);
    ExpectRect(Pixels(), {2, 2, 6, 6}, kRed, kBlue);
}

TEST_F(SpriteDrawing, FilledRectanglesStillDrawAfterAModeChange) {
    Open(8, 8);
    // Open left a scene begun. It is ended before the mode is set again, and a new one is begun,
    // cleared and given its viewport afterwards.
    video_->EndScene();
    // The reset empties every texture; the renderer's white one is painted again.
    video_->SetVideoMode(window_.get(), {8, 8}, 1);
    video_->BeginScene();
    video_->Clear(kClearColour, {0, 0, 1, 1}, 1.0f, 0);
    renderer_->SetViewport(0, {0, 0, 8, 8}, 0, 1);
    // The fill takes its colour through the white texture, so a texture left empty by the reset
    // would show as something other than red.
    renderer_->FillRect({2, 2, 6, 6}, {1, 0, 0, 1}, SpriteShaderAlpha);
    ExpectRect(Pixels(), {2, 2, 6, 6}, kRed, kBlue);
}

TEST_F(SpriteDrawing, TexelCentresLandOnPixelCentres) {
    Open(16, 16, 0xFF000000u);
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = desc.usedHeight = desc.height = 4;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, 0));
    ASSERT_NE(texture, nullptr);
    uint32_t texels[16];
    for (uint32_t i = 0; i < 16; ++i) {
        // Gives every texel its own colour, so a sample from the wrong place shows. Texel 5 has
        // red 80, green 175 and full blue: 0xFF50AFFF. The largest step, 15 * 16 = 240, still fits
        // a byte.
        texels[i] = 0xFF000000u | (i * 16u << 16) | ((255u - i * 16u) << 8) | (i % 2 ? 0xFFu : 0u);
    }
    texture->LoadFromMemory({0, 0, 4, 4}, 0, {texels, 16}, kTextureA8R8G8B8);
    // The unfiltered copy covers columns 3 to 6 and the linear one 9 to 12. Linear filtering
    // returns a texel unchanged only when sampled at its exact centre, so the second copy is the
    // stricter check.
    for (bool linear : {false, true}) {
        texture->SetFilter(linear, 2);
        renderer_->DrawSpriteAt(texture.get(), {0, 0, 4, 4}, {linear ? 9.0f : 3.0f, 5},
                                {1, 1, 1, 1}, SpriteShaderSolid);
    }
    const std::vector<uint32_t> pixels = Pixels();
    for (int x0 : {3, 9}) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(pixels[static_cast<size_t>((5 + y) * 16 + x0 + x)], texels[y * 4 + x])
                    << x0 << ": " << x << "," << y;
            }
        }
        // The pixel just above the top left corner and the one diagonally past the bottom right
        // must still be background, so the sprite has not spilled over its 4 by 4 area.
        EXPECT_EQ(pixels[static_cast<size_t>(4 * 16 + x0)], 0xFF000000u);
        EXPECT_EQ(pixels[static_cast<size_t>(9 * 16 + x0 + 4)], 0xFF000000u);
    }
}

TEST_F(SpriteDrawing, AClippedChildViewportShowsOnlyItsVisiblePart) {
    Open(32, 32);
    renderer_->SetViewport(0, {8, 8, 24, 24}, 0, 1);
    renderer_->PushClippedViewport(0, {-2, -2, 6, 6}, 0, 1);
    // The child starts 2 pixels above and left of what shows: (0, 0) of it is at (6, 6), and
    // only (8, 8) to (14, 14) shows.
    renderer_->FillRect({0, 0, 32, 32}, {0, 1, 0, 1}, SpriteShaderSolid);
    // Child pixel (3, 3) lands on screen pixel (6 + 3, 6 + 3) = (9, 9), which proves that the
    // origin is the unclipped corner; from the clipped one it would be (11, 11).
    renderer_->FillRect({3, 3, 4, 4}, {1, 1, 1, 1}, SpriteShaderSolid);
    std::vector<uint32_t> pixels = Pixels();
    // Folds the white pixel into the green area so that one rectangle check covers everything. If
    // it wasn't white it becomes 0, which fails that check.
    pixels[9 * 32 + 9] = pixels[9 * 32 + 9] == kWhite ? kGreen : 0;  // the one white pixel
    ExpectRect(pixels, {8, 8, 14, 14}, kGreen, kBlue);

    Open(32, 32);
    renderer_->SetViewport(0, {8, 8, 24, 24}, 0, 1);
    renderer_->PushClippedViewport(0, {-2, -2, 6, 6}, 0, 1);
    // After the pop, the parent's corner (8, 8) is the origin again with no trace of the child's
    // offset, so a fill from 0 to 4 shows at 8 to 12.
    renderer_->PopViewport();
    renderer_->FillRect({0, 0, 4, 4}, {1, 0, 0, 1}, SpriteShaderSolid);
    ExpectRect(Pixels(), {8, 8, 12, 12}, kRed, kBlue);
}

TEST_F(SpriteDrawing, ColouredText) {
    Open(112, 24, 0xFF000000u);
    auto font = Font(16, 0.0f, 0.0f);
    renderer_->DrawText(u"^1Hello ^7World", font.get(), {2, 2}, {1, 1, 1, 1}, SpriteShaderAlpha);
    const std::vector<uint32_t> pixels = Pixels();
    // Red ink on the left, white on the right, before the exact comparison.
    bool red = false, white = false;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y * width_ + x)];
            // Only pixels of full ink count, as softened glyph edges match neither colour. This
            // check also holds while the golden image is being written, when there is nothing to
            // compare with.
            red |= x < 40 && p == kRed;
            white |= x > 60 && p == kWhite;
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(white);
    ExpectGolden(pixels, "sprite_text_colours");
}

TEST_F(SpriteDrawing, WrappedTextBox) {
    Open(96, 72, 0xFF000000u);
    auto font = Font(12, 0.0f, 0.0f);
    // The panel reaches 2 pixels beyond the text box on each side, so text straying from its box
    // can be seen against the edge.
    renderer_->FillRect({4, 4, 92, 68}, {0.2f, 0.2f, 0.4f, 1}, SpriteShaderSolid);
    // The ellipsis character is a forced line break and is not drawn. The colour codes around
    // "brown" take no room when lines are measured.
    renderer_->DrawTextInBox(u"The quick ^2brown^7 fox jumps over\u2026the lazy dog", font.get(),
                             {6, 6, 90, 66}, kTextBoxJustified, {1, 1, 1, 1}, SpriteShaderAlpha);
    ExpectGolden(Pixels(), "sprite_text_box");
}

TEST_F(SpriteDrawing, OutlinedBlurredFontPage) {
    Open(96, 48, 0xFF306030u);
    auto font = Font(24, 2.0f, 1.0f);
    renderer_->DrawText(u"Qz!", font.get(), {4, 4}, {1, 1, 1, 1}, SpriteShaderAlpha);
    ExpectGolden(Pixels(), "sprite_font_outlined");
}

}  // namespace

namespace {

// The overlay with the six counters on and the frame rate off, over a scene of three filled
// rectangles: the figures are the scene's draws, at the overlay's places from the right edge.
TEST_F(SpriteDrawing, StatisticsOverlayShowsTheSceneCounters) {
    Open(320, 160, kBlue);
    auto font = Font(12, 0.0f, 0.0f);
    video_->drawCalls = video_->primitives = 0;  // whatever making the font took
    renderer_->FillRect({10, 10, 30, 30}, {1, 0, 0, 1}, SpriteShaderSolid);
    renderer_->FillRect({10, 40, 30, 60}, {0, 1, 0, 1}, SpriteShaderSolid);
    renderer_->FillRect({10, 70, 30, 90}, {1, 1, 1, 1}, SpriteShaderSolid);
    // Each rectangle is a draw of its own, and a quad is two triangles: 3 draws, 6 primitives.
    EXPECT_EQ(video_->drawCalls, 3u);
    EXPECT_EQ(video_->primitives, 6u);
    qzStatisticsOverlay overlay(*renderer_, font.get());
    overlay.Render(0, 60.0f);  // nothing set, nothing drawn
    EXPECT_EQ(video_->drawCalls, 3u);
    // Clearing the first flag leaves the frame rate out, so the 123.5 passed in must not appear in
    // the picture.
    overlay.Render(qzEngine::kOverlayMask & ~static_cast<uint32_t>(qzEngine::kOverlayFirst),
                   123.5f);
    ExpectGolden(Pixels(), "statistics_overlay");
}

// What a screenshot reads is the picture presented, whole and top row first.
TEST_F(SpriteDrawing, TheCapturedFrontBufferIsThePresentedPicture) {
    Open(12, 8, kBlue);
    renderer_->FillRect({2, 3, 7, 5}, {1, 0, 0, 1}, SpriteShaderSolid);
    // Ends the scene here rather than through Pixels, because the picture has to be presented
    // before the front buffer can show it.
    video_->EndScene();
    video_->Present();
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(video_->CaptureFrontBuffer(pixels, width, height));
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 8);
    // Stops the test on a wrong count, since ExpectRect indexes all 12 * 8 pixels without checking
    // the vector's size.
    ASSERT_EQ(pixels.size(), 96u);
    ExpectRect(pixels, {2, 3, 7, 5}, kRed, kBlue);
}

}  // namespace
