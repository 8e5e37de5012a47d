// The menu layout inspector drawn on the headless device at its 1250 x 600, on the demo's
// editor and race menus: the tree beside the preview, then with a panel chosen (its line in the
// selected colour, the panel marked red in the preview). Only pixels are compared: the texts
// are missing from the picture for now (see the editor's notes on device resets).
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "input/di8_input.h"
#include "menu/editor/menu_editor.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "platform/d3d/direct3d.h"
#include "platform/input/input_injection.h"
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

class MenuEditorDrawing : public TempFolderTest {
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
        fs::copy(kData / "Menu" / "Editor", folder_ / "Menu" / "Editor");
        fs::copy_file(kData / "Menu" / "Race.qzMenu", folder_ / "Menu" / "Race.qzMenu");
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
        editor_ = std::make_unique<qzMenuEditor>();
    }
    void TearDown() override {
        editor_.reset();
        ClearMenuCache();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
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
    // One session frame: input, update, and the menu pass's picture.
    std::vector<uint32_t> Frame() {
        float frameTime = 1.0f / 60.0f;
        input_->Update(frameTime);
        SendMessageTo(editor_.get(), qzMessages::qzUserInput, &frameTime, 0);
        SendMessageTo(editor_.get(), qzMessages::qzUpdate, &frameTime, 0);
        video_->BeginScene();
        video_->Clear(kClearColour, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        qzRenderPass pass;
        pass.passIndex = kMenuRenderPass;
        SendMessageTo(editor_.get(), qzMessages::qzRender, &pass, 0);
        // Other passes draw nothing.
        pass.passIndex = 0;
        SendMessageTo(editor_.get(), qzMessages::qzRender, &pass, 0);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }
    static int Channel(uint32_t pixel, int shift) {
        return static_cast<int>((pixel >> shift) & 0xFF);
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> renderer_;
    std::unique_ptr<qzDI8Input> input_;
    std::unique_ptr<qzMenuEditor> editor_;
};

TEST_F(MenuEditorDrawing, ThePreviewShowsTheRaceMenuAndMarksTheChosenPanelRed) {
    ASSERT_EQ(video_->screenWidth, 1250);
    Frame();
    std::vector<uint32_t> pixels = Frame();
    ASSERT_EQ(pixels.size(), 1250u * 600u);
    // The preview stands at x 450; the race menu's settings panel covers (60, 120)-(380, 220)
    // of it, in its blue.
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 1250 + x]; };
    const uint32_t before = at(450 + 200, 170);
    EXPECT_GT(Channel(before, 0), Channel(before, 16) + 30) << std::hex << before;
    // The tree's first line lies left of the preview, in the rows' colour.
    const uint32_t row = at(200, 30);
    EXPECT_GT(Channel(row, 0), 0x20) << std::hex << row;

    auto* tree =
        static_cast<qzMultiList*>(static_cast<qzPanel*>(editor_->editorMenu->root)->children.at(2));
    ASSERT_EQ(tree->GetTypeId(), qzMultiList::kTypeId);
    ASSERT_GT(tree->Rows().size(), 2u);
    g_SelectedMenuElement = tree->Rows()[2]->editorLink;  // the settings panel
    Frame();
    pixels = Frame();
    const uint32_t marked = at(450 + 200, 170);
    EXPECT_GT(Channel(marked, 16), Channel(before, 16) + 50) << std::hex << marked;
    EXPECT_LT(Channel(marked, 0), Channel(before, 0)) << std::hex << marked;
    // The chosen panel's opening line takes the selected colour.
    const qzFloatRect listRect = tree->GetRect();
    const qzFloatRect rowRect = tree->Rows()[2]->GetRect();
    const uint32_t chosen = at(static_cast<int>(listRect.x0 + rowRect.x0 + 100),
                               static_cast<int>(listRect.y0 + (rowRect.y0 + rowRect.y1) / 2));
    EXPECT_GT(Channel(chosen, 16), Channel(chosen, 0) + 60) << std::hex << chosen;
}

}  // namespace
