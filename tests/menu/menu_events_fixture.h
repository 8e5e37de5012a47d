// A live menu driven by host events, one engine frame at a time: pointer moves and clicks, key
// presses and typed text go through the input system as a player's would. The menu clock is
// the test's own and moves by `clockStep_` every frame.
//
// `HostEventsTest<Base>` adds the input system and the event helpers to any menu fixture whose
// set-up has attached the video device it wants (the input system joins it); a fixture that
// drives something other than `menu_` replaces `Frame`.
#pragma once

#include "input/di8_input.h"
#include "platform/input/input_injection.h"
#include "platform/window/native_window.h"
#include "tests/menu/menu_fixture.h"

#include <cstdlib>
#include <memory>
#include <string>

template <class Base>
class HostEventsTest : public Base {
protected:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        Base::SetUp();
        qz::platform::DiscardPostedEvents();
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
        g_Engine.Attach(g_Engine.Video(), nullptr, input_.get());
        SetMenuClock([this] { return now_; });
    }
    void TearDown() override {
        menu_.reset();
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        qz::platform::DiscardPostedEvents();
        Base::TearDown();
    }

    void Open(const char16_t* name, bool caching = true) {
        menu_ = std::make_unique<qzMenu>(name, caching, qzPropertyList(), true);
        menu_->Show();
        menu_->visible = 1;
    }
    virtual void Frame() {
        now_ += clockStep_;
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
    // The first mouse button, pressed or released where the pointer is.
    void Button(bool down) {
        qz::platform::PostMouseButton(0, down, pointerX_, pointerY_);
        Frame();
    }
    void ClickAt(int32_t x, int32_t y) {
        MoveTo(x, y);
        now_ += 1.0f;  // never a double click
        Button(true);
        Button(false);
    }
    // A key pressed in one frame and released in the next.
    void Key(int32_t code) {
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

    std::unique_ptr<qzDI8Input> input_;
    std::unique_ptr<qzMenu> menu_;
    float now_ = 10.0f;
    float clockStep_ = kFrameTime;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};

using MenuEventsTest = HostEventsTest<LiveMenuTest>;
