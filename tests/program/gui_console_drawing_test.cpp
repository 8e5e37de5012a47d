// The in-game console as the player sees it: the demo's console menu, fonts and pictures drawn on
// the headless device at 800 x 600, fully slid in, with fixed lines over a typed input line,
// compared with its golden image (tests/golden_image.h).
#include "menu/console/gui_console.h"
#include "menu/live_menu.h"
#include "tests/golden_image.h"
#include "tests/program/menu_drawing_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

class GUIConsoleDrawing : public MenuDrawingTest {
protected:
    GUIConsoleDrawing() : MenuDrawingTest({"Console.qzMenu", "ConsoleLine.qzMenu"}, Input::kNone) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        console_ = std::make_unique<qzGUIConsole>();
    }
    void TearDown() override {
        console_.reset();
        MenuDrawingTest::TearDown();
    }
    // One engine frame of the console over a cleared screen, and the picture it draws.
    std::vector<uint32_t> Frame(float frameTime) {
        console_->Update(frameTime);
        BeginFrame({0.1f, 0.12f, 0.16f, 1.0f});
        console_->Render();
        return Pixels();
    }

    std::unique_ptr<qzGUIConsole> console_;
};

TEST_F(GUIConsoleDrawing, TheOpenConsoleShowsTheLatestLinesOverTheInputLine) {
    console_->Resume();
    ASSERT_NE(console_->Menu(), nullptr);
    Frame(1.0f);  // fully in; the rows are made and the texts measured
    ASSERT_EQ(console_->Slide(), 1.0f);
    // More lines than the list shows, after whatever the loading printed: the oldest ones
    // scroll out of sight.
    for (int i = 1; i <= 24; ++i) {
        // Descenders show whether the last line stays whole above the input bar.
        console_->Lines().Write(FormatString(u"Line %d of the console, typing quickly", i));
    }
    console_->Input().editBuffer.text = u"VER";
    console_->Input().editBuffer.cursor = 3;
    Frame(kFrameTime);
    ExpectGoldenImage(Frame(kFrameTime), 800, 600, "gui_console_open");
}

TEST_F(GUIConsoleDrawing, OnAWiderScreenTheConsoleSpansItAndKeepsItsGlyphsProportions) {
    // What MENUEDITOR does to the screen: 1250 x 600 for the same 600 virtual lines.
    video_->SetVideoMode(window_.get(), {1250, 600}, 1);
    ASSERT_EQ(video_->screenWidth, 1250);
    console_->Resume();
    ASSERT_NE(console_->Menu(), nullptr);
    Frame(1.0f);
    for (int i = 1; i <= 24; ++i) {
        console_->Lines().Write(FormatString(u"Line %d of the console, typing quickly", i));
    }
    Frame(kFrameTime);
    // One virtual pixel a screen pixel both ways: nothing is stretched.
    EXPECT_EQ(console_->Menu()->virtualWidth, 1250);
    EXPECT_EQ(console_->Menu()->virtualHeight, 600);
    ExpectGoldenImage(Frame(kFrameTime), 1250, 600, "gui_console_wide");
}

}  // namespace
