// The menu layout inspector drawn on the headless device at its 1250 x 600, on the demo's
// editor and race menus: the tree beside the preview, then with a panel chosen (its line in the
// selected colour, the panel marked red in the preview). Only pixels are compared: the texts
// are missing from the picture for now (see the editor's notes on device resets).
#include "menu/editor/menu_editor.h"
#include "menu/live_menu.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/program/menu_drawing_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MenuEditorDrawing : public MenuDrawingTest {
protected:
    MenuEditorDrawing() : MenuDrawingTest({"Editor", "Race.qzMenu"}, Input::kHostEvents) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        editor_ = std::make_unique<qzMenuEditor>();
    }
    void TearDown() override {
        editor_.reset();
        MenuDrawingTest::TearDown();
    }
    // One session frame: input, update, and the menu pass's picture.
    std::vector<uint32_t> Frame() {
        float frameTime = 1.0f / 60.0f;
        input_->Update(frameTime);
        SendMessageTo(editor_.get(), qzMessages::qzUserInput, &frameTime, 0);
        SendMessageTo(editor_.get(), qzMessages::qzUpdate, &frameTime, 0);
        BeginFrame({0.0f, 0.0f, 0.0f, 1.0f});
        qzRender menuPass;
        menuPass.pass = kMenuRenderPass;
        menuPass.passMask = RenderPassMask(kMenuRenderPass);
        SendMessageTo(editor_.get(), qzMessages::qzRender, &menuPass, 0);
        // Other passes draw nothing.
        qzRender otherPass;
        otherPass.passMask = RenderPassMask(0);
        SendMessageTo(editor_.get(), qzMessages::qzRender, &otherPass, 0);
        return Pixels();
    }
    static int Channel(uint32_t pixel, int shift) {
        return static_cast<int>((pixel >> shift) & 0xFF);
    }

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
