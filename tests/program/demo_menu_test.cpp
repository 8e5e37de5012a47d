// The demo's options dialog as the player sees it: the real menu file, pictures and menu
// functions, drawn on the headless device at 800 x 600 and driven through host mouse events,
// compared with golden images (tests/golden_image.h) in its states: as opened, with the track
// list scrolled, with the car list open and with the volume slider moved.
#include "app/window.h"
#include "input/di8_input.h"
#include "menu/list_box.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "platform/d3d/direct3d.h"
#include "platform/input/input_injection.h"
#include "program/demo_menu_functions.h"
#include "tests/golden_image.h"
#include "tests/temp_folder.h"
#include "tools/demo_menu_images.h"
#include "video/d3d9/d3d9_video.h"
#include "foundation/decoder_factory.h"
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

class DemoOptionsDialog : public TempFolderTest {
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
        fs::copy_file(kData / "Menu" / "Options.qzMenu", folder_ / "Menu" / "Options.qzMenu");
        fs::copy_file(kData / "Fonts" / "Fonts.qzFont", folder_ / "Fonts" / "Fonts.qzFont");
        std::string failed;
        ASSERT_TRUE(WriteDemoMenuImages((folder_ / "Menu" / "Images").string(), failed)) << failed;

        qz::platform::DiscardPostedEvents();
        window_ = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {800, 600}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        renderer_ = std::make_unique<qzSpriteRenderer>(video_.get());
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
        g_Engine.Attach(video_.get(), nullptr, input_.get());
        g_Engine.spriteRenderer = renderer_.get();
        SpriteViewportStack().clear();
        g_Variables.Set(u"FontSize", u"256", true);
        LoadFonts(video_.get());
        RegisterDemoMenuFunctions(g_Engine);
        menu_ = std::make_unique<qzMenu>(u"Options.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        menu_.reset();
        ClearMenuCache();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        ReleaseDemoMenuFunctions();
        ReleaseFonts();
        g_Variables.Set(u"FontSize", u"1024", true);
        g_Engine.spriteRenderer = nullptr;
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        renderer_.reset();
        if (video_) {
            video_->FreeOwnTempBuffers();
        }
        video_.reset();
        window_.reset();
        SpriteViewportStack().clear();
        g_TextureFactory.folders.clear();
        qz::platform::DiscardPostedEvents();
        TempFolderTest::TearDown();
    }
    // One engine frame: input, update, and the picture it draws.
    std::vector<uint32_t> Frame() {
        input_->Update(1.0f / 60.0f);
        menu_->HandleInput();
        menu_->Update(1.0f / 60.0f, 0);
        video_->BeginScene();
        video_->Clear(kClearColour, {0.1f, 0.12f, 0.16f, 1.0f}, 1.0f, 0);
        menu_->Render(0.0f, 0.0f);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }
    void MoveTo(int32_t x, int32_t y) {
        qz::platform::PostMouseMotion(x, y, x - pointerX_, y - pointerY_);
        pointerX_ = x;
        pointerY_ = y;
        Frame();
    }
    void Button(bool down) {
        qz::platform::PostMouseButton(0, down, pointerX_, pointerY_);
        Frame();
    }
    template <typename Kind>
    Kind* Child() {
        for (qzGameMenuItem* child : static_cast<qzPanel*>(menu_->root)->children) {
            if (child->IsKindOf(Kind::kTypeId)) {
                return static_cast<Kind*>(child);
            }
        }
        return nullptr;
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> renderer_;
    std::unique_ptr<qzDI8Input> input_;
    std::unique_ptr<qzMenu> menu_;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};

TEST_F(DemoOptionsDialog, ItsStatesDrawAsThePlayerLeavesThem) {
    Frame();  // texts are measured at their first draw
    ExpectGoldenImage(Frame(), 800, 600, "demo_options");

    // The wheel over the track list scrolls it by one amount.
    auto* tracks = Child<qzMultiList>();
    ASSERT_NE(tracks, nullptr);
    MoveTo(250, 200);
    qz::platform::PostMouseWheel(-1);
    Frame();
    EXPECT_GT(tracks->panel.scrollBar.positionY, 0.0f);
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_list_scrolled");

    // A press on the car box opens its list over the dialog.
    auto* cars = Child<qzListBox>();
    ASSERT_NE(cars, nullptr);
    MoveTo(520, 150);
    Button(true);
    Button(false);
    ASSERT_TRUE(cars->IsOpen(&menu_->dialogStack));
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_list_box_open");
    // Choosing a row closes it and shows the choice.
    MoveTo(440, 210);
    Button(true);
    Button(false);
    EXPECT_FALSE(cars->IsOpen(&menu_->dialogStack));

    // Dragging the volume bar to its quarter sets 25.
    MoveTo(430, 238);
    Button(true);
    MoveTo(460, 300);
    Button(false);
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_slider_moved");
}

}  // namespace
