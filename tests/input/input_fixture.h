// A plain input system over the host's dummy drivers, driven by posted host events, one
// engine frame at a time.
#pragma once

#include "input/di8_input.h"
#include "platform/input/input_injection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class InputTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }

    void SetUp() override {
        qz::platform::DiscardPostedEvents();
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
    }

    void TearDown() override {
        input_.reset();
        qz::platform::DiscardPostedEvents();
    }

    void Frame(float frameTime = kFrame) { input_->Update(frameTime); }

    void Key(int32_t code, bool down) { ASSERT_TRUE(qz::platform::PostKey(code, down)); }

    std::unique_ptr<qzDI8Input> input_;
};
