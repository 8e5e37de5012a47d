// The in-game console as the player sees it: the demo's console menu, fonts and pictures drawn on
// the headless device at 800 x 600, fully slid in, with fixed lines over a typed input line,
// compared with its golden image (tests/golden_image.h).
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "menu/menu_loader.h"
#include "platform/d3d/direct3d.h"
#include "program/gui_console.h"
#include "tests/golden_image.h"
#include "tests/temp_folder.h"
#include "tools/demo_menu_images.h"
#include "video/d3d9/d3d9_video.h"
#include "video/font.h"
#include "video/formats/texture_decoders.h"
#include "video/sprite_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data";
constexpr float kFrameTime = 1.0f / 60.0f;

class GUIConsoleDrawing : public TempFolderTest {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        RegisterTextureDecoders();
        g_TextureFactory.folders = {u"Textures", u"Menu\\Images"};
        UseWriteFolder("write");
        for (const auto& entry : fs::directory_iterator(kData / "Shaders" / "Sprite")) {
            fs::copy_file(entry.path(), folder_ / entry.path().filename());
        }
        fs::create_directories(folder_ / "Menu" / "Images");
        fs::create_directories(folder_ / "Fonts");
        for (const char* menu : {"Console.qzMenu", "ConsoleLine.qzMenu"}) {
            fs::copy_file(kData / "Menu" / menu, folder_ / "Menu" / menu);
        }
        fs::copy_file(kData / "Fonts" / "Fonts.qzFont", folder_ / "Fonts" / "Fonts.qzFont");
        std::string failed;
        ASSERT_TRUE(WriteDemoMenuImages((folder_ / "Menu" / "Images").string(), failed)) << failed;

        window_ = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {800, 600}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        renderer_ = std::make_unique<qzSpriteRenderer>(video_.get());
        g_Engine.Attach(video_.get(), nullptr, nullptr);
        g_Engine.spriteRenderer = renderer_.get();
        SpriteViewportStack().clear();
        g_Variables.Set(u"FontSize", u"256", true);
        LoadFonts(video_.get());
        console_ = std::make_unique<qzGUIConsole>();
    }
    void TearDown() override {
        console_.reset();
        ClearMenuCache();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        ReleaseFonts();
        g_Variables.Set(u"FontSize", u"1024", true);
        g_Engine.spriteRenderer = nullptr;
        g_Engine.Attach(nullptr, nullptr, nullptr);
        renderer_.reset();
        if (video_) {
            video_->FreeOwnTempBuffers();
        }
        video_.reset();
        window_.reset();
        SpriteViewportStack().clear();
        g_TextureFactory.folders.clear();
        TempFolderTest::TearDown();
    }
    // One engine frame of the console over a cleared screen, and the picture it draws.
    std::vector<uint32_t> Frame(float frameTime) {
        console_->Update(frameTime);
        video_->BeginScene();
        video_->Clear(kClearColour, {0.1f, 0.12f, 0.16f, 1.0f}, 1.0f, 0);
        console_->Render();
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> renderer_;
    std::unique_ptr<qzGUIConsole> console_;
};

TEST_F(GUIConsoleDrawing, TheOpenConsoleShowsTheLatestLinesOverTheInputLine) {
    console_->Resume();
    ASSERT_NE(console_->Menu(), nullptr);
    Frame(1.0f);  // fully in; the rows are made and the texts measured
    ASSERT_EQ(console_->Slide(), 1.0f);
    // More lines than the list shows, after whatever the loading printed: the oldest ones
    // scroll out of sight.
    for (int i = 1; i <= 24; ++i) {
        console_->Lines().Write(FormatString(u"Line %d of the console", i));
    }
    console_->Input().editBuffer.text = u"VER";
    console_->Input().editBuffer.cursor = 3;
    Frame(kFrameTime);
    ExpectGoldenImage(Frame(kFrameTime), 800, 600, "gui_console_open");
}

}  // namespace
