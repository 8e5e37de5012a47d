/*
 * Checks how a text element reads its markup, measures and places its text, and reacts to the
 * pointer. The fixture's function_ supplies text and font through the Func="Value" bindings, and
 * UpdateText fetches both and measures the box. GetRect then places that box by the element's
 * alignment, so the tests call UpdateText before they rely on the rectangle. The pointer test uses
 * the same box for hovering and clicking.
 */
#include "menu/text_button.h"
#include "tests/menu/value_element_fixture.h"

namespace {

using TextButtonTest = ValueElementTest;

// Element names match in any case, as the upper-case TEXT shows. Attributes the element has no
// field for, such as Colour and Size, are kept as parameters of the binding, where a bound
// function can read them.
TEST_F(TextButtonTest, TheLoaderReadsSizeFontShaderAndText) {
    qzTextButton* text = LoadElement<qzTextButton>(R"(<qzTextButton>
        <Size x="300" y="50" Clip="1"/><Font SelectedName="Big" Name="Small"/>
        <Shader Name="Plain.QZS"/><TEXT Key="Hello" Align="center" Colour="red"/>
        <Font SelectedName="Lit" Func="Value" Size="9"/></qzTextButton>)");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->maxWidth, 300.0f);
    EXPECT_EQ(text->maxHeight, 50.0f);
    EXPECT_EQ(text->clip, 1);
    // "Name" after "SelectedName" overwrites both; a later "SelectedName" only the one.
    EXPECT_EQ(text->fontName.View(), u"Small");
    EXPECT_EQ(text->selectedFontName.View(), u"Lit");
    EXPECT_EQ(text->shaderName.View(), u"Plain.QZS");
    EXPECT_EQ(text->alignment, qzTextButton::kCenter);
    EXPECT_EQ(text->request.textKey.View(), u"Hello");
    EXPECT_EQ(text->request.text.View(), u"Hello");  // a missing key shows itself
    EXPECT_EQ(text->textBinding.parameters.Get(u"Colour").Text().View(), u"red");
    EXPECT_EQ(text->fontBinding.functionId, MenuFunctionId(u"Value"));
    EXPECT_EQ(text->fontBinding.parameters.Get(u"Size").Text().View(), u"9");
    DeleteMenuRoot(text);
}

// An unknown word such as "Middle" leaves the alignment as it was, here the Right of the element
// before it. With no key given, the text is "Empty".
TEST_F(TextButtonTest, AlignmentWordsAndTheTextWithoutAKey) {
    const struct {
        const char* text;
        int32_t alignment;
    } kCases[] = {
        {"", qzTextButton::kJustified},
        {"<Text Align=\"Left\"/>", qzTextButton::kLeft},
        {"<Text Align=\"RIGHT\"/>", qzTextButton::kRight},
        {"<Text Align=\"Justified\"/>", qzTextButton::kJustified},
        {"<Text Align=\"Right\"/><Text Align=\"Middle\"/>", qzTextButton::kRight},
    };
    for (const auto& c : kCases) {
        qzTextButton* text =
            LoadElement<qzTextButton>(std::string("<qzTextButton>") + c.text + "</qzTextButton>");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->alignment, c.alignment) << c.text;
        EXPECT_EQ(text->request.text.View(), u"Empty") << c.text;
        DeleteMenuRoot(text);
    }
}

// The measured box and where the button's alignment puts it: "aaaa bbbb" is 90 wide on one
// line and wraps into two lines of 40 (20 + 16 high) in a box 50 wide.
TEST_F(TextButtonTest, TheRectangleIsTheWrappedTextPlacedByTheAlignment) {
    TenPixelFont font;
    function_.font = &font;
    function_.text = u"aaaa bbbb";
    const struct {
        const char* extra;
        qzFloatRect rect;
    } kCases[] = {
        {"", {100, 50, 190, 66}},
        {"<Size x=\"50\"/>", {100, 50, 140, 86}},
        {"<Size x=\"50\"/><Align x=\"Center\" y=\"Center\"/>", {80, 32, 120, 68}},
        {"<Size x=\"50\"/><Align x=\"Max\" y=\"Max\"/>", {60, 14, 100, 50}},
        {"<Size x=\"30\"/>", {100, 50, 130, 126}},  // long words break at the edge
    };
    for (const auto& c : kCases) {
        qzTextButton* text = LoadElement<qzTextButton>(
            std::string("<qzTextButton><Pos x=\"100\" y=\"50\"/><Text Func=\"Value\"/>"
                        "<Font Func=\"Value\"/>") +
            c.extra + "</qzTextButton>");
        ASSERT_NE(text, nullptr);
        // Loading alone does not measure with the function's text and font; the rectangle is
        // checked after this call has fetched them.
        text->UpdateText();
        EXPECT_EQ(text->GetRect(), c.rect)
            << c.extra << ": " << text->GetRect().x0 << "," << text->GetRect().y0 << " "
            << text->GetRect().x1 << "," << text->GetRect().y1;
        DeleteMenuRoot(text);
    }
}

TEST_F(TextButtonTest, TheTextIsMeasuredAgainOnlyWhenItChanges) {
    TenPixelFont font;
    TenPixelFont wide;
    // The glyphs have to exist before the loop can widen them to 20.
    wide.CreateGlyphs(BuildCharacterSet(1));
    for (auto& [character, glyph] : wide.glyphs) {
        glyph.advance = 20.0f;
    }
    function_.font = &font;
    function_.text = u"abc";
    qzTextButton* text = LoadElement<qzTextButton>(
        "<qzTextButton><Text Func=\"Value\"/><Font Func=\"Value\"/></qzTextButton>");
    ASSERT_NE(text, nullptr);
    text->UpdateText();
    EXPECT_EQ(text->GetRect().x1, 30.0f);
    // The text function was asked once since the load, with a render flag of 0, which marks a
    // query for measuring and not for drawing.
    EXPECT_EQ(function_.renderFlags, std::vector<uint8_t>{0});
    function_.font = &wide;
    text->UpdateText();
    EXPECT_EQ(text->GetRect().x1, 30.0f);  // the same text in another font keeps its box
    // The changed text forces a new measurement, now in the wide font: 4 * 20 = 80. The width of
    // 30 before it was still 3 * 10 from the first font.
    function_.text = u"abcd";
    text->UpdateText();
    EXPECT_EQ(text->GetRect().x1, 80.0f);
    // What a function wrote stays the text; SetText replaces it until the function writes.
    text->SetText(u"set");
    EXPECT_EQ(text->request.text.View(), u"set");
    // SetText changes the shown text but not the text of the key, so the two can differ.
    EXPECT_EQ(text->GetKeyText().View(), u"Empty");
    DeleteMenuRoot(text);
}

TEST_F(TextButtonTest, TheFontFunctionHearsWhetherTheElementIsActive) {
    TenPixelFont font;
    function_.font = &font;
    qzTextButton* text = LoadElement<qzTextButton>(
        "<qzTextButton><Font Func=\"Value\"/><Text Key=\"Title\"/></qzTextButton>");
    ASSERT_NE(text, nullptr);
    qzDialogStack stack;
    // Activation comes first because the font query carries the active state of that moment, which
    // lets a function choose another font for a selected element.
    text->Activate(&stack);
    text->UpdateText();
    EXPECT_EQ(function_.fontActive, 1);
    EXPECT_EQ(text->request.font, &font);
    EXPECT_EQ(text->request.text.View(), u"Title");  // no text function: the key's text stays
    EXPECT_EQ(function_.textQueries, 0);
    DeleteMenuRoot(text);
}

using TextButtonInputTest = ValueElementInputTest;

TEST_F(TextButtonInputTest, ThePointerHoversAndClicksTheWrappedCentredText) {
    TenPixelFont font;
    function_.font = &font;
    function_.text = u"aaaa bbbb";
    Open(R"(<qzTextButton><Pos x="400" y="300"/><Align x="Center" y="Center"/>
        <Size x="50"/><Text Func="Value" Align="Center"/><Font Func="Value"/>
        <Clicked Func="Record"/></qzTextButton>)");
    auto* text = static_cast<qzTextButton*>(menu_->root);
    // Without a measured box there is nothing for the pointer to hit. The text is 40 by 36 and
    // centred on (400, 300).
    text->UpdateText();  // laid out as at its first draw
    // The box is 380..420 by 282..318.
    const struct {
        // The left and top edges belong to the box and the right and bottom ones do not: 380 and
        // 282 are inside, 420 and 318 are outside.
        int32_t x, y;
        bool inside;
    } kPoints[] = {{380, 282, true},  {419, 317, true},  {420, 300, false},
                   {379, 300, false}, {400, 318, false}, {400, 281, false}};
    for (const auto& p : kPoints) {
        MoveTo(p.x, p.y);
        EXPECT_EQ(text->active != 0, p.inside) << p.x << "," << p.y;
    }
    MoveTo(400, 300);
    // The click is counted once for the pair of press and release, over an element the pointer
    // already hovers.
    Button(true);
    Button(false);
    EXPECT_EQ(recorder_.clicks, 1);
}

}  // namespace
