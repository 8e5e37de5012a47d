// A text element keeps the font of its name between frames, and follows the font list when it is
// read again or released, never answering a font that is gone.
#include "foundation/property_list.h"
#include "menu/menu_messages.h"
#include "menu/text_button.h"
#include "tests/video/font_list_folder.h"
#include "video/font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextButtonFontTest : public FontListFolderTest {
protected:
    void LoadList(int size) {
        WriteFontList(
            "<Fonts><Font Name=\"DefaultFont\" Font=\"DejaVu Sans\" Size=\"12\"/>"
            "<Font Name=\"HUDFont\" Font=\"DejaVu Sans\" Size=\"" +
            std::to_string(size) + "\"/></Fonts>");
        LoadFonts(nullptr);
    }
    static qzFont* AskedFont(qzTextButton& button) {
        qzMenuTextMsg text;
        SendMessageTo(&button, qzMessages::qzMenuText, &text);
        return text.font;
    }
};

TEST_F(TextButtonFontTest, TheNamedFontFollowsTheListAndTheName) {
    qzTextButton button;
    button.fontName = u"HUDFont";
    LoadList(20);
    qzFont* first = AskedFont(button);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 20);
    EXPECT_EQ(AskedFont(button), first);

    // Released and read again: the font of the new list, not the deleted one.
    ReleaseFonts();
    EXPECT_EQ(AskedFont(button), nullptr);
    LoadList(24);
    qzFont* second = AskedFont(button);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size, 24);

    // A new name is looked up at once.
    button.fontName = u"DefaultFont";
    EXPECT_EQ(AskedFont(button), DefaultFont());
    EXPECT_EQ(AskedFont(button)->size, 12);
}

}  // namespace
