// A live menu driven by host events, one engine frame at a time: pointer moves and clicks, key
// presses and typed text go through the input system as a player's would. The menu clock is
// the test's own.
#pragma once

#include "input/di8_input.h"
#include "menu_fixture.h"
#include "platform/input/input_injection.h"
#include "platform/window/native_window.h"

#include <cstdlib>
#include <memory>
#include <string>

class MenuEventsTest : public LiveMenuTest {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        MenuTest::SetUp();
        qz::platform::DiscardPostedEvents();
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
        g_Engine.Attach(&video_, nullptr, input_.get());
        SetMenuClock([this] { return now_; });
    }
    void TearDown() override {
        menu_.reset();
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        qz::platform::DiscardPostedEvents();
        MenuTest::TearDown();
    }

    void Open(const char16_t* name) {
        menu_ = std::make_unique<qzMenu>(name, true, qzPropertyList(), true);
        menu_->Show();
        menu_->visible = 1;
    }
    void Frame() {
        now_ += kFrameTime;
        input_->Update(kFrameTime);
        menu_->HandleInput();
        menu_->Update(kFrameTime, 0);
    }
    void MoveTo(int32_t x, int32_t y) {
        qz::platform::PostMouseMotion(x, y, x - pointerX_, y - pointerY_);
        pointerX_ = x;
        pointerY_ = y;
        Frame();
    }
    void ClickAt(int32_t x, int32_t y) {
        MoveTo(x, y);
        now_ += 1.0f;  // never a double click
        qz::platform::PostMouseButton(0, true, x, y);
        Frame();
        qz::platform::PostMouseButton(0, false, x, y);
        Frame();
    }
    // A key pressed in one frame and released in the next.
    void Press(int32_t code) {
        ASSERT_TRUE(qz::platform::PostKey(code, true));
        Frame();
        ASSERT_TRUE(qz::platform::PostKey(code, false));
        Frame();
    }
    // Host text reaches the input system as the window's character messages. The character
    // messages of keys pressed before (Return, Escape) are dropped: these tests are about the
    // field, not about what the window makes of control keys.
    void Type(const std::string& utf8) {
        qz::platform::DiscardPostedEvents();
        int32_t w = 0, h = 0;
        qz::platform::DesktopSize(w, h);  // starts the host's video for the pump
        qz::platform::PostText(utf8);
        qz::platform::PumpWindowMessages(
            [this](qz::platform::NativeWindow*, const qz::platform::WindowMessage& message) {
                if (message.id == qz::platform::kMessageChar) {
                    input_->OnChar(static_cast<char16_t>(message.wParam));
                }
            });
        Frame();
    }

    static constexpr float kFrameTime = 1.0f / 60.0f;
    std::unique_ptr<qzDI8Input> input_;
    std::unique_ptr<qzMenu> menu_;
    float now_ = 10.0f;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};
