/*
 * Posts host keyboard, mouse and text events and checks what the input system reports after each
 * update. Posted events show only once a frame has run, so the tests alternate between posting and
 * stepping. Keys, mouse buttons, wheel notches and mouse movements share one range of codes and
 * the same pressed, down and released queries. Typed characters take another path: they go
 * straight to the front text receiver, without waiting for a frame. Variables and the language
 * table are global, so tests that change a variable reset it.
 */
#include "app/engine.h"
#include "foundation/property_list.h"
#include "input/key_names.h"
#include "platform/window/native_window.h"
#include "tests/input/input_fixture.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

using qz::platform::PostMouseButton;
using qz::platform::PostMouseMotion;
using qz::platform::PostMouseWheel;

TEST_F(InputTest, AKeyIsPressedOnceDownWhileHeldAndReleasedOnce) {
    Key(30, true);  // A
    Frame();
    EXPECT_TRUE(input_->WasPressed(30));
    EXPECT_TRUE(input_->IsDown(30));
    EXPECT_FALSE(input_->WasReleased(30));
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_FALSE(input_->WasPressed(30));
        EXPECT_TRUE(input_->IsDown(30));
    }
    Key(30, false);
    Frame();
    EXPECT_TRUE(input_->WasReleased(30));
    EXPECT_FALSE(input_->IsDown(30));
    Frame();
    EXPECT_FALSE(input_->WasReleased(30));
    // Codes outside every device.
    for (int32_t code : {-1, 255 + 8 + 6, qzKeys::JoystickCode(0, 0), 100000}) {
        // The list holds a negative code, the one just past the mouse's codes (255 + 8 + 6 = 269),
        // a button of a joystick that is not attached, and a number far beyond them. Each must
        // answer false instead of reading outside a device's state.
        EXPECT_FALSE(input_->IsDown(code)) << code;
        EXPECT_FALSE(input_->WasPressed(code)) << code;
    }
}

TEST_F(InputTest, HeldKeyRepeatsAtTheGivenDelayAndInterval) {
    Key(200, true);  // cursor up
    int fired = 0;
    // The first frame is the press itself, so the last of the 60 has held the key for 59 / 60 =
    // 0.983 s.
    for (int frame = 0; frame < 60; ++frame) {  // one second
        Frame();
        fired += input_->IsActiveRepeat(200, 0.5f, 0.1f);
    }
    // The press frame, then 0.6, 0.7, 0.8, 0.9 s (1.0 s falls just after the last frame).
    EXPECT_GE(fired, 5);
    EXPECT_LE(fired, 6);
    Key(200, false);
}

TEST_F(InputTest, MouseButtonsAndWheelGiveTheirCodes) {
    struct Case {
        int32_t button;
        int32_t code;
    };
    // Button n has the code 255 + n. Each is released before the next is pressed, so a button
    // answering to its neighbour's code would show.
    for (const Case& c : {Case{0, 255}, Case{1, 256}, Case{2, 257}, Case{3, 258}, Case{4, 259}}) {
        PostMouseButton(c.button, true, 10, 10);
        Frame();
        EXPECT_TRUE(input_->WasPressed(c.code)) << c.code;
        EXPECT_TRUE(input_->IsDown(c.code)) << c.code;
        PostMouseButton(c.button, false, 10, 10);
        Frame();
        EXPECT_TRUE(input_->WasReleased(c.code)) << c.code;
        EXPECT_FALSE(input_->IsDown(c.code)) << c.code;
    }
    PostMouseWheel(1);  // forward
    Frame();
    // The sign turns around: a forward notch of +1 gives a negative z.
    EXPECT_LT(input_->GetMouseDelta(0).z, 0.0f);
    EXPECT_TRUE(input_->WasPressed(qzKeys::kMouseWheelUp));
    EXPECT_FALSE(input_->WasPressed(qzKeys::kMouseWheelDown));
    // A notch has no release, so the wheel's codes are pressed for a frame but neither down nor
    // released.
    EXPECT_FALSE(input_->IsDown(qzKeys::kMouseWheelUp));
    EXPECT_FALSE(input_->WasReleased(qzKeys::kMouseWheelUp));
    PostMouseWheel(-2);
    Frame();
    EXPECT_TRUE(input_->WasPressed(qzKeys::kMouseWheelDown));
}

TEST_F(InputTest, AnyMovementPressesItsDirectionForOneFrame) {
    PostMouseMotion(11, 20, 1, 0);
    Frame();
    // A movement of a single pixel is enough; there is no threshold.
    EXPECT_TRUE(input_->WasPressed(qzKeys::kMouseRight));
    EXPECT_FALSE(input_->WasPressed(qzKeys::kMouseLeft));
    EXPECT_FALSE(input_->IsDown(qzKeys::kMouseRight));
    // Negative y is up, so a step of -3 from 20 to 17 presses the up direction. The right
    // direction must have ended, as this motion has no x part.
    PostMouseMotion(11, 17, 0, -3);
    Frame();
    EXPECT_TRUE(input_->WasPressed(qzKeys::kMouseUp));
    EXPECT_FALSE(input_->WasPressed(qzKeys::kMouseRight));
    Frame();
    EXPECT_FALSE(input_->WasPressed(qzKeys::kMouseUp));
}

TEST_F(InputTest, ThePointerIsInVirtualPixelsAndClamped) {
    // The virtual size sets the range of the pointer: 640 by 480 gives 0 to 639 and 0 to 479.
    g_Variables.Set(u"VirtualRTx", u"640");
    g_Variables.Set(u"VirtualRTy", u"480");
    PostMouseMotion(100, 50, 100, 50);
    Frame();
    EXPECT_EQ(input_->GetMousePosition(0).x, 100);
    EXPECT_EQ(input_->GetMousePosition(0).y, 50);
    EXPECT_FALSE(input_->IsPointerOutside(0));
    // Outside the client area: clamped, and clicks out there do nothing.
    PostMouseMotion(700, 500, 600, 450);
    // The press arrives in the same frame as the move outside and must be dropped, leaving the
    // button neither pressed nor down.
    PostMouseButton(0, true, 700, 500);
    Frame();
    EXPECT_EQ(input_->GetMousePosition(0).x, 639);
    EXPECT_EQ(input_->GetMousePosition(0).y, 479);
    EXPECT_TRUE(input_->IsPointerOutside(0));
    EXPECT_FALSE(input_->WasPressed(255));
    EXPECT_FALSE(input_->IsDown(255));
    // The variables outlive the fixture, so they are reset for the tests that follow.
    g_Variables.Set(u"VirtualRTx", u"");
    g_Variables.Set(u"VirtualRTy", u"");
}

TEST_F(InputTest, AnUnsetOrZeroVirtualResolutionIs800By600) {
    // Only x is set, to zero, while y has no size: each falls back on its own, and the far
    // position clamps to 800 - 1 and 600 - 1.
    g_Variables.Set(u"VirtualRTx", u"0");
    PostMouseMotion(5000, 5000, 1, 1);
    Frame();
    EXPECT_EQ(input_->GetMousePosition(0).x, 799);
    EXPECT_EQ(input_->GetMousePosition(0).y, 599);
    g_Variables.Set(u"VirtualRTx", u"");
}

TEST_F(InputTest, SettingThePointerMovesTheCursorThere) {
    input_->SetMousePosition(0, {123, 45});
    // The new position reads back before any update, and the update that follows must not undo it.
    EXPECT_EQ(input_->GetMousePosition(0).x, 123);
    Frame();
    EXPECT_EQ(input_->GetMousePosition(0).x, 123);
    EXPECT_EQ(input_->GetMousePosition(0).y, 45);
}

// Counts its updates, to show which receiver a frame reaches.
class Field : public qzTextReceiver {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

TEST_F(InputTest, TypedTextReachesTheFrontReceiver) {
    Field back, front;
    input_->AddTextReceiver(&back);
    input_->AddTextReceiver(&front);
    // Adding a listed receiver again moves it to the front, without a second entry. Removing it
    // then makes the next one active.
    input_->AddTextReceiver(&back);  // listed once, now in front
    ASSERT_EQ(input_->TextReceivers().size(), 2u);
    EXPECT_EQ(input_->TextReceivers().front(), &back);
    input_->RemoveTextReceiver(&back);
    EXPECT_EQ(back.active, 0);
    EXPECT_EQ(front.active, 1);

    // Host text arrives through the window's character messages.
    int32_t w = 0, h = 0;
    qz::platform::DesktopSize(w, h);  // starts the host's video for the pump
    // The UTF-8 bytes spell h, U+00E9 and U+1F600. The last needs two UTF-16 units, so it arrives
    // as two character messages.
    qz::platform::PostText("h\xC3\xA9\xF0\x9F\x98\x80");
    qz::platform::PumpWindowMessages(
        [this](qz::platform::NativeWindow*, const qz::platform::WindowMessage& message) {
            if (message.id == qz::platform::kMessageChar) {
                input_->OnChar(static_cast<char16_t>(message.wParam));
            }
        });
    EXPECT_EQ(std::u16string(front.text.View()), u"h\u00E9\U0001F600");
    // The cursor counts UTF-16 units, not characters: 1 + 1 + 2 = 4.
    EXPECT_EQ(front.cursor, 4);
    // Character 8 is backspace and removes one unit, so it takes two of them to remove the
    // surrogate pair.
    input_->OnChar(8);
    input_->OnChar(8);
    EXPECT_EQ(std::u16string(front.text.View()), u"h\u00E9");
    front.cursor = 0;
    input_->OnChar(8);  // nothing before the cursor
    input_->OnChar(u'>');
    EXPECT_EQ(std::u16string(front.text.View()), u">h\u00E9");
    // From here only 0 and 1 are accepted: x is dropped, and 1 lands at cursor position 1, just
    // after the > typed before it.
    front.allowedCharacters = {u'0', u'1'};
    input_->OnChar(u'x');
    input_->OnChar(u'1');
    EXPECT_EQ(std::u16string(front.text.View()), u">1h\u00E9");
    Frame();
    EXPECT_EQ(front.updates, 1);
    EXPECT_EQ(back.updates, 0);
    // The receivers are locals that die before TearDown destroys the input system, so none may
    // still be listed when the test ends.
    input_->RemoveTextReceiver(&front);
}

TEST_F(InputTest, KeyNamesForPlayersFollowTheLanguageTable) {
    qzLanguage& language = g_Engine.Language();
    EXPECT_EQ(input_->GetKeyName(-1).View(), language.GetText(u"Empty").View());
    EXPECT_EQ(input_->GetKeyName(255).View(), language.GetText(32770).View());
    const qzSharedString joystickButton = FormatString(
        u"%ls%d %ls %d", language.GetText(32784).CStr(), 2, language.GetText(32791).CStr(), 5);
    // 269 + 146 + 4 lies one block of 146 codes further and four buttons in. The name shows 2 and
    // 5, as players count from one.
    EXPECT_EQ(input_->GetKeyName(269 + 146 + 4).View(), joystickButton.View());
    EXPECT_EQ(std::u16string(input_->GetKeyName(1).View()), u"Escape");
}

TEST_F(InputTest, ASecondInitStartsFromNothing) {
    Field field;
    input_->AddTextReceiver(&field);
    Key(57, true);
    Frame();
    ASSERT_TRUE(input_->IsDown(57));
    // Init on a used object must forget the held key and also deactivate the receivers it drops,
    // not just empty the list.
    input_->Init(nullptr, false);
    EXPECT_FALSE(input_->IsDown(57));
    EXPECT_TRUE(input_->TextReceivers().empty());
    EXPECT_EQ(field.active, 0);
    Key(57, false);
}
