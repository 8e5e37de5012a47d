#include "platform/window/native_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The host's off-screen driver makes real windows without a display.
class NativeWindowOffscreen : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

TEST_F(NativeWindowOffscreen, FrameFollowsTheWindowedFlagAndFullScreenHasNone) {
    struct Case {
        bool fullScreen;
        bool framed;
        bool expectFrame;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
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

}  // namespace
