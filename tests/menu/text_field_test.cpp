/*
 * Checks a text field that is driven as a menu function: a click on a bound box puts the field on
 * top of the dialog stack and registers it for typed text. Typing edits editBuffer within the
 * limits given by the click's parameters, and Return announces the result through a text-changed
 * message. The fixture registers one recording field under the name "TestField" and opens a menu
 * that binds to it. Leaving the edit, or destroying the field, has to undo both registrations, on
 * the stack and with the input system.
 */
#include "menu/functions/text_field.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu_events_fixture.h"
#include "tests/log_capture.h"
#include "video/font.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// These codes go to Key(), for keys that act on the field; characters to be entered go through
// Type().
constexpr int32_t kEscape = 1;
constexpr int32_t kReturn = 28;
constexpr int32_t kLeft = 203;
constexpr int32_t kDelete = 211;

// A concrete field as a subsystem would register it: it remembers every announced text.
class RecordingField : public qzTextField {
    // The message table decides what reaches the class: text queries go to the inherited FillText,
    // announcements to OnTextChanged below.
    QZ_CLASS(RecordingField, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    // The text is copied into a string of its own, so the record does not depend on the message
    // after the call.
    void OnTextChanged(qzTextChangedMsg* changed) { announced.emplace_back(changed->text.View()); }
    std::vector<std::u16string> announced;
};

// Every character 10 pixels wide.
class FixedFont final : public qzFont {
public:
    FixedFont() : qzFont(10) {}
    // Glyphs are made for the requested characters, and the advance is the one measure set here.
    void CreateGlyphs(const qzCharArray& characters) override {
        for (uint32_t i = 0; i < characters.count; ++i) {
            qzGlyph glyph;
            glyph.advance = 10.0f;
            InsertGlyph(characters[i], glyph);
        }
    }
};

class TextFieldTest : public MenuEventsTest {
protected:
    void SetUp() override {
        MenuEventsTest::SetUp();
        // The field is registered before any menu is opened, so that Func="TestField" finds it
        // when the menu binds.
        field_ = std::make_unique<RecordingField>();
        RegisterMenuFunctionByName(field_.get(), u"TestField");
    }
    void TearDown() override {
        // The name goes first, so nothing new can bind to the field. The menu goes before the
        // field because its dialog stack may still hold a pointer to it.
        UnregisterMenuFunctionByName(u"TestField");
        menu_.reset();
        field_.reset();
        MenuEventsTest::TearDown();
    }
    // A menu whose box at (100, 100) starts editing the test field when clicked.
    void OpenField(const std::string& clickParameters) {
        // The parameters become attributes of the Clicked element, so the field receives its
        // limits with the click and not when the menu is loaded. The click at (110, 105) falls
        // inside the 200 by 20 box.
        WriteMenu("Field.qzMenu",
                  "<qzTestBox><Pos x=\"100\" y=\"100\"/><Box w=\"200\" h=\"20\"/>"
                  "<Clicked " +
                      clickParameters + " Func=\"TestField\"/></qzTestBox>");
        Open(u"Field.qzMenu");
        ClickAt(110, 105);
    }
    std::u16string Text() const { return std::u16string(field_->editBuffer.text.View()); }
    std::u16string Shown(uint8_t render) {
        qzMenuTextMsg query;
        query.render = render;
        SendMessageTo(field_.get(), qzMessages::qzMenuText, &query);
        return std::u16string(query.text.View());
    }

    std::unique_ptr<RecordingField> field_;
};

// The cursor stands at 5 after "hello". Two steps left put it at 3, where Delete removes the
// second "l", and the "L" typed next goes in at the same place.
TEST_F(TextFieldTest, TypedTextIsCutToItsLimitAndReturnAnnouncesIt) {
    OpenField("MaxChars=\"5\"");
    ASSERT_TRUE(field_->editing);
    EXPECT_EQ(menu_->dialogStack.back(), field_.get());
    Type("hello world");
    EXPECT_EQ(Text(), u"hello");
    EXPECT_TRUE(field_->announced.empty());
    Key(kLeft);
    Key(kLeft);
    Key(kDelete);
    EXPECT_EQ(Text(), u"helo");
    Type("L");
    EXPECT_EQ(Text(), u"helLo");
    Key(kReturn);
    EXPECT_EQ(field_->announced, std::vector<std::u16string>{u"helLo"});
    EXPECT_TRUE(field_->editing);  // "AutoFocus" keeps it editing
}

// Escape clears without announcing and does not end the edit, so the Return after it still reaches
// the field and announces an empty text.
TEST_F(TextFieldTest, EscapeEmptiesTheTextAndReturnThenAnnouncesTheEmptyText) {
    OpenField("");
    Type("abc");
    Key(kEscape);
    EXPECT_EQ(Text(), u"");
    EXPECT_TRUE(field_->announced.empty());
    Key(kReturn);
    EXPECT_EQ(field_->announced, std::vector<std::u16string>{u""});
}

// With two of three required characters, Return announces nothing and Escape does not clear. The
// third character lifts the block.
TEST_F(TextFieldTest, BelowTheMinimumOnlyTypingWorks) {
    OpenField("MinChars=\"3\"");
    Type("ab");
    Key(kReturn);
    Key(kEscape);
    EXPECT_TRUE(field_->announced.empty());
    EXPECT_EQ(Text(), u"ab");
    Type("c");
    Key(kReturn);
    EXPECT_EQ(field_->announced, std::vector<std::u16string>{u"abc"});
}

// AutoChanged announces at an input step without waiting for Return, and with AutoFocus at 0 that
// announcement also ends the edit. The field has therefore left the stack and the input system
// before anything is typed.
TEST_F(TextFieldTest, AnnouncingEveryStepWithoutFocusLeavesEditingAtOnce) {
    OpenField("AutoChanged=\"1\" AutoFocus=\"0\"");
    // The click's own frames gave the field its first input step.
    EXPECT_EQ(field_->announced, std::vector<std::u16string>{u""});
    EXPECT_FALSE(field_->editing);
    EXPECT_NE(menu_->dialogStack.back(), field_.get());
    EXPECT_TRUE(input_->TextReceivers().empty());
}

TEST_F(TextFieldTest, TheShownTextCarriesTheCursorOnlyWhileDrawing) {
    OpenField("");
    Type("abc");
    Key(kLeft);
    field_->blinkTime = 1.0f;  // sine above 0: the cursor shows
    EXPECT_EQ(Shown(1), u"ab_c");
    EXPECT_EQ(Shown(0), u"abc");
    // The sine of 4 is about -0.76, so the cursor is in its hidden phase. A space holds its place,
    // which keeps the letters after it from jumping as it blinks.
    field_->blinkTime = 4.0f;
    EXPECT_EQ(Shown(1), u"ab c");
    EXPECT_EQ(Text(), u"abc");
}

TEST_F(TextFieldTest, TheTextIsCutToTheWidthOfItsFont) {
    OpenField("MaxChars=\"8\" MaxSize=\"55\"");
    Type("abcdefghij");
    EXPECT_EQ(Text(), u"abcdefgh");
    FixedFont font;
    qzMenuTextMsg query;
    // The width limit needs a font to measure with, so it takes hold with this query. Five
    // characters take 50 of the 55 pixels and a sixth would need 60; the stored text is cut as
    // well, and the cursor moves back to the new end.
    query.font = &font;
    SendMessageTo(field_.get(), qzMessages::qzMenuText, &query);
    EXPECT_EQ(query.text.View(), u"abcde");
    EXPECT_EQ(Text(), u"abcde");
    EXPECT_EQ(field_->editBuffer.cursor, 5);
}

TEST_F(TextFieldTest, ClickActionsClearToggleAndSubmit) {
    OpenField("");
    Type("xyz");
    qzDialogStack& stack = menu_->dialogStack;
    // Sends one named action straight to the field's binding, without a pointer or a menu element.
    // The message carries the menu's own stack, since the actions add the field to it or take it
    // off.
    const auto click = [&](const char16_t* action) {
        qzPropertyList parameters;
        parameters.Set(action, u"1");
        qzMenuClickedMsg message(&stack);
        SendClickToBinding(qzMenuFunctionBinding(field_.get(), parameters), &message);
    };
    click(u"Toggle");
    EXPECT_FALSE(field_->editing);
    click(u"Clear");
    EXPECT_EQ(Text(), u"");
    EXPECT_FALSE(field_->editing);  // clearing does not start editing
    click(u"Toggle");
    EXPECT_TRUE(field_->editing);
    click(u"Submit");
    EXPECT_EQ(field_->announced, std::vector<std::u16string>{u""});
    click(u"Deselect");
    EXPECT_FALSE(field_->editing);
    EXPECT_EQ(FindTargetIndex(stack, field_.get()), -1);
}

// One field edits at a time: activating the second ends the first one's edit, which leaves a
// single text receiver.
TEST_F(TextFieldTest, ASecondFieldTakesTheTypingFromTheFirst) {
    OpenField("");
    RecordingField second;
    qzMenuMessage activate(&menu_->dialogStack);
    second.OnActivate(&activate);
    EXPECT_FALSE(field_->editing);
    EXPECT_EQ(menu_->dialogStack.back(), &second);
    ASSERT_EQ(input_->TextReceivers().size(), 1u);
    Type("q");
    EXPECT_EQ(std::u16string(second.editBuffer.text.View()), u"q");
    EXPECT_EQ(Text(), u"");
    // The second field is a local object, so it is taken off the menu's stack before it goes out
    // of scope.
    second.Deactivate(&menu_->dialogStack);
}

TEST_F(TextFieldTest, NegativeLimitsAreRefused) {
    // The capture must start before OpenField, because the limits are read and refused during its
    // click. A refused limit leaves the field's value at 64, 0 or 1000.
    LogCapture log;
    OpenField("MaxChars=\"-1\" MinChars=\"-2\" MaxSize=\"-5\"");
    EXPECT_EQ(field_->maximumCharacters, 64);
    EXPECT_EQ(field_->minimumCharacters, 0);
    EXPECT_EQ(field_->maximumWidth, 1000.0f);
    size_t refusals = 0;
    for (const std::u16string& line : log.Lines()) {
        refusals += line.find(u"may not be negative") != std::u16string::npos;
    }
    EXPECT_EQ(refusals, 3u);
    Type("ok");
    EXPECT_EQ(Text(), u"ok");
}

TEST_F(TextFieldTest, AFieldThatGoesAwayLeavesTheInputSystemAndTheStack) {
    OpenField("");
    ASSERT_EQ(input_->TextReceivers().size(), 1u);
    // The field is destroyed in the middle of an edit. The one entry left on the stack is the
    // menu's root, and the typing and the frame that follow must run without touching the old
    // field.
    field_.reset();
    EXPECT_TRUE(input_->TextReceivers().empty());
    EXPECT_EQ(menu_->dialogStack.size(), 1u);
    Type("still fine");
    Frame();
}

TEST_F(TextFieldTest, TheDialogBelowKeepsUpdatingWhileTheFieldIsOnTop) {
    WriteMenu("Field.qzMenu",
              "<qzTestBox><Pos x=\"100\" y=\"100\"/><Box w=\"200\" h=\"20\"/>"
              "<Update Func=\"Record\"/><Clicked Func=\"TestField\"/></qzTestBox>");
    Open(u"Field.qzMenu");
    ClickAt(110, 105);
    ASSERT_EQ(menu_->dialogStack.back(), field_.get());
    // The click's own frames have already counted updates, so the test compares against the count
    // at this point.
    const int before = recorder_.updates;
    Frame();
    EXPECT_EQ(recorder_.updates, before + 1);
}

}  // namespace
