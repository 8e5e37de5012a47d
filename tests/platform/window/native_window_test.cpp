/*
 * Makes real windows without a display and checks their frame, client size and change to full
 * screen; the choice of a display mode is tested apart, on plain lists. A window created for full
 * screen only goes without a frame. Changing the mode is a later step, taken through
 * EnterFullScreen. Where the driver cannot make a window, the tests skip.
 */
#include "platform/window/native_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The host's off-screen driver makes real windows without a display.
class NativeWindowOffscreen : public ::testing::Test {
protected:
    // Must be set before the first window starts the host's video driver.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

TEST_F(NativeWindowOffscreen, FrameFollowsTheWindowedFlagAndFullScreenHasNone) {
    struct Case {
        bool fullScreen;
        bool framed;
        bool expectFrame;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    // The rectangle is the client area, 330 - 10 = 320 by 220 - 20 = 200, whether or not a frame
    // is put around it.
    for (const Case& c : cases) {
        auto window = qz::platform::NativeWindow::Create(u"Frame test", {10, 20, 330, 220},
                                                         c.fullScreen, c.framed);
        if (!window) {
            GTEST_SKIP() << "the off-screen window driver is not available";
        }
        EXPECT_EQ(window->HasFrame(), c.expectFrame) << c.fullScreen << c.framed;
        EXPECT_EQ(window->Title(), u"Frame test");
        qz::platform::WindowRect client = window->ClientRect();
        EXPECT_EQ(client.right - client.left, 320);
        EXPECT_EQ(client.bottom - client.top, 200);
    }
}

TEST_F(NativeWindowOffscreen, FullScreenTakesAListedModeAndRefusesOthers) {
    auto window = qz::platform::NativeWindow::Create(u"Mode test", {0, 0, 320, 200}, true, false);
    const std::vector<qz::platform::DisplayMode> modes = qz::platform::DisplayModes();
    if (!window || modes.empty()) {
        GTEST_SKIP() << "the off-screen window driver is not available";
    }
    window->Show();
    EXPECT_FALSE(window->IsFullScreen());  // a borderless window until a device asks
    // One pixel wider than a listed mode: a refusal must leave the window as it was.
    EXPECT_FALSE(window->EnterFullScreen(modes[0].width + 1, modes[0].height));
    EXPECT_FALSE(window->IsFullScreen());

    ASSERT_TRUE(window->EnterFullScreen(modes[0].width, modes[0].height));
    EXPECT_TRUE(window->IsFullScreen());
    const qz::platform::WindowRect client = window->ClientRect();
    EXPECT_EQ(client.right - client.left, modes[0].width);
    EXPECT_EQ(client.bottom - client.top, modes[0].height);
}

// The size must match exactly, width and height not swapped. For 1024 x 768, index 0 drops out for
// its 16 bits despite 85 Hz, 75 Hz at index 2 beats 60 at index 1, and the equal index 3 does not
// replace it. No match gives -1.
TEST(DisplayModeChoice, ExactSizeThen32BitsThenTheHighestRefreshRate) {
    using qz::platform::DisplayMode;
    const std::vector<DisplayMode> modes = {
        {1024, 768, 16, 85}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {1024, 768, 32, 75},
        {800, 600, 16, 60},  {640, 480, 32, 60},  {768, 1024, 32, 60},
    };
    struct Case {
        int32_t width;
        int32_t height;
        int32_t expected;
    } cases[] = {
        {1024, 768, 2},  // 32 bits beat a faster 16-bit mode; the first of two equals
        {800, 600, 4},   // the only one of its size, 16 bits or not
        {640, 480, 5},  {768, 1024, 6}, {1280, 1024, -1}, {0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qz::platform::ChooseDisplayMode(modes, c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    }
    EXPECT_EQ(qz::platform::ChooseDisplayMode({}, 800, 600), -1);
}

}  // namespace
