// A headless screen for the tests that draw menus: `MenuScreenTest<Base>` adds to a fixture on a
// fresh data folder (a `TempFolderTest`) the demo's sprite shaders, the texture decoders, a
// write folder and, once a test opens one, a headless window of the size it asks for with the
// device and the sprite renderer attached to the engine. Skips cleanly where headless GL is
// missing; a fixture that builds on it returns from its own set-up when `IsSkipped()` or
// `HasFatalFailure()`. Pictures are read back row by row from the top, as the golden images
// (tests/golden_image.h) hold them.
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "platform/d3d/direct3d.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/sprite_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline const std::filesystem::path kDemoData =
    std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data";

// A 4 x 4 image: two white columns, then two dark blue ones. A one-texel source rectangle
// stretched over many pixels reads its texel and the next, so a piece that names the first of
// two equal columns draws in one colour.
inline std::vector<uint32_t> TwoColumnTexels() {
    std::vector<uint32_t> pixels(16, 0xFF203050u);
    for (int y = 0; y < 4; ++y) {
        pixels[static_cast<size_t>(y * 4)] = pixels[static_cast<size_t>(y * 4 + 1)] = 0xFFFFFFFFu;
    }
    return pixels;
}

template <class Base>
class MenuScreenTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        RegisterTextureDecoders();
        this->UseWriteFolder("write");
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(kDemoData / "Shaders" / "Sprite")) {
            fs::copy_file(entry.path(), this->folder_ / entry.path().filename());
        }
        SpriteViewportStack().clear();
    }
    // A fixture drops what it drew with before this runs.
    void TearDown() override {
        CloseScreen();
        Base::TearDown();
    }

    // A screen of the size, in place of any open one.
    void OpenScreen(int32_t width, int32_t height) {
        CloseScreen();
        width_ = width;
        height_ = height;
        window_ = qzWindow::CreateHeadless({0, 0, width, height}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {width, height}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        renderer_ = std::make_unique<qzSpriteRenderer>(video_.get());
        g_Engine.Attach(video_.get(), nullptr, nullptr);
        g_Engine.spriteRenderer = renderer_.get();
    }
    void CloseScreen() {
        g_Engine.spriteRenderer = nullptr;
        g_Engine.Attach(nullptr, nullptr, nullptr);
        renderer_.reset();
        if (video_) {
            video_->FreeOwnTempBuffers();
        }
        video_.reset();
        window_.reset();
        SpriteViewportStack().clear();
    }

    // Starts a scene on a screen cleared to the colour (grey unless told).
    void BeginFrame(const qzColour& background = {0.5f, 0.5f, 0.5f, 1.0f}) {
        video_->BeginScene();
        video_->Clear(kClearColour, background, 1.0f, 0);
    }
    // Ends the scene and reads its picture back, the whole screen.
    std::vector<uint32_t> Pixels() {
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        EXPECT_EQ(pixels.size(), static_cast<size_t>(video_->screenWidth) *
                                     static_cast<size_t>(video_->screenHeight));
        return pixels;
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> renderer_;
};
