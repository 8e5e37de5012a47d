// Containers and lists drawn on the headless device at 64 x 64: a scrolled panel clipping its
// children with its scroll bar over it, a list scrolled to its end, and an open list box whose
// drop-down covers the dialog beneath.
//
// A golden image missing from tests/data/golden is written there when QZ_WRITE_GOLDEN is set
// (look at it before committing it); otherwise a missing or different image fails the test.
#include "menu/list_box.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "platform/image/image_coding.h"
#include "tests/golden_image.h"
#include "tests/menu/menu_fixture.h"
#include "tests/menu/menu_screen_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A border piece of the given element name in one texel's colour (0 white, 2 blue: the image is
// `TwoColumnTexels`); by default it fills its owner.
std::string Piece(const std::string& element, int texel,
                  const std::string& coords = "CoordPercX1=\"1\" CoordPercY1=\"1\"") {
    return "<" + element + " Image=\"Texels.png\" ImagePosX=\"" + std::to_string(texel) +
           "\" ImagePosY=\"1\" ImageSizeX=\"1\" ImageSizeY=\"1\" " + coords + "/>";
}

std::string Fill(int texel) {
    return Piece("Element", texel);
}

std::string Row(float y, float h, const char* colour) {
    return "<qzPanel><Pos y=\"" + std::to_string(y) + "\"/><Size x=\"40\" y=\"" +
           std::to_string(h) + "\"/><Color " + colour + "/>" + Fill(0) + "</qzPanel>";
}

// The scroll bar: a white track down the right 6 pixels with a blue thumb.
std::string ScrollBar() {
    return Piece("ScrollBar_Element", 0,
                 "CoordPercX0=\"1\" CoordX0=\"-6\" CoordPercX1=\"1\" CoordPercY1=\"1\"") +
           Piece("ScrollBar_Scroll_Element", 2);
}

class ElementDrawing : public MenuScreenTest<MenuTest> {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        RegisterMenuElementKinds();
        const std::vector<uint8_t> png = qz::platform::EncodePngBytes(TwoColumnTexels(), 4, 4);
        WriteHostFile(folder_ / "Texels.png", std::string(png.begin(), png.end()));
        g_Variables.Set(u"VirtualRTx", u"64", true);
        g_Variables.Set(u"VirtualRTy", u"64", true);
        OpenScreen(64, 64);
    }
    void TearDown() override {
        menu_.reset();
        g_Variables.Set(u"VirtualRTx", u"800", true);
        g_Variables.Set(u"VirtualRTy", u"600", true);
        MenuScreenTest::TearDown();
    }
    qzDialog* OpenMenu(const std::string& text) {
        WriteMenu("Draw.qzMenu", text);
        menu_ = std::make_unique<qzMenu>(u"Draw.qzMenu", true, qzPropertyList(), false);
        EXPECT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
        return static_cast<qzDialog*>(menu_->root);
    }
    std::vector<uint32_t> Draw() {
        menu_->Update(0.0f, 0);
        BeginFrame();
        menu_->Render(0.0f, 0.0f);
        return Pixels();
    }

    std::unique_ptr<qzMenu> menu_;
};

constexpr const char* kRed = "r=\"1\" g=\"0\" b=\"0\" a=\"1\"";
constexpr const char* kGreen = "r=\"0\" g=\"0.8\" b=\"0\" a=\"1\"";
constexpr const char* kGrey = "r=\"0.3\" g=\"0.3\" b=\"0.3\" a=\"1\"";

TEST_F(ElementDrawing, AScrolledPanelClipsItsChildrenToItsContentAndDrawsItsScrollBar) {
    qzDialog* dialog = OpenMenu(
        "<qzDialog><Pos x=\"4\" y=\"4\"/><Size x=\"56\" y=\"56\"/>"
        "<Offset x0=\"4\" y0=\"4\" x1=\"10\" y1=\"4\"/><Color " +
        std::string(kGrey) + "/>" + Fill(0) + ScrollBar() + Row(0, 20, kRed) + Row(30, 60, kGreen) +
        "</qzDialog>");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->children.size(), 2u);
    dialog->scrollBar.visibleY = 56.0f;
    dialog->scrollBar.contentY = 112.0f;
    dialog->scrollBar.positionY = 28.0f;  // the thumb at 14 to 42 of the track
    const std::vector<uint32_t> pixels = Draw();
    ExpectGoldenImage(pixels, 64, 64, "menu_panel_scrolled");
    // The green child starts at 4 + 4 + 30 - 28 = 10; the red one is scrolled away above the
    // content's top, which stays at the panel's edge; the bottom inset keeps the green one off
    // the last 4 rows.
    EXPECT_EQ(pixels[11 * 64 + 20] & 0xFFFFFFu, 0x00CC00u);
    EXPECT_NE(pixels[6 * 64 + 20] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(pixels[58 * 64 + 20] & 0xFFFFFFu, 0x00CC00u);
}

TEST_F(ElementDrawing, AListScrolledToItsEndShowsItsLastRows) {
    qzDialog* dialog = OpenMenu(
        "<qzDialog><Size x=\"64\" y=\"64\"/><qzMultiList><Pos x=\"8\" y=\"8\"/>"
        "<Size x=\"46\" y=\"40\"/>" +
        ScrollBar() + Row(0, 16, kRed) + Row(16, 16, kGreen) + Row(32, 16, kRed) +
        Row(48, 16, kGreen) + "</qzMultiList></qzDialog>");
    ASSERT_NE(dialog, nullptr);
    auto* list = static_cast<qzMultiList*>(dialog->children[0]);
    menu_->Update(0.0f, 0);
    ASSERT_EQ(list->panel.scrollBarShown, 1);
    list->panel.scrollBar.SetPosition(1.0f);
    EXPECT_FLOAT_EQ(list->panel.scrollBar.positionY, 24.0f);
    ExpectGoldenImage(Draw(), 64, 64, "menu_list_scrolled");
}

TEST_F(ElementDrawing, AnOpenListBoxDrawsItsDropDownOverTheDialogBeneath) {
    qzDialog* dialog = OpenMenu(
        "<qzDialog><Size x=\"64\" y=\"64\"/><Color " + std::string(kGrey) + "/>" + Fill(2) +
        "<qzListBox><Pos x=\"4\" y=\"4\"/><Size x=\"40\" y=\"12\"/><Color " + kGrey + "/>" +
        Fill(0) + "<Items_Pos x=\"8\" y=\"16\"/><Items_Size x=\"40\" y=\"60\"/>" +
        Row(0, 12, kRed) + Row(12, 12, kGreen) + Row(24, 12, kRed) +
        "</qzListBox><qzPanel><Pos x=\"20\" y=\"40\"/><Size x=\"40\" y=\"20\"/><Color " + kGreen +
        "/>" + Fill(0) + "</qzPanel></qzDialog>");
    ASSERT_NE(dialog, nullptr);
    auto* box = static_cast<qzListBox*>(dialog->children[0]);
    ASSERT_EQ(box->Rows().size(), 3u);
    menu_->dialogStack.push_back(box);
    ExpectGoldenImage(Draw(), 64, 64, "menu_list_box_open");
}

}  // namespace
