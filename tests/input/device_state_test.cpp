/*
 * Drives a key state object by hand through simulated frames and checks its rules for repeating
 * and holding keys. The helper clears the last frame's events, advances the clock and then applies
 * the new ones, so a key's hold time is zero in the frame that presses it. Later empty frames only
 * add time, and the queries are asked after each of them.
 */
#include "input/device_state.h"

#include <gtest/gtest.h>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// One frame: the time moves on, then the frame's records apply.
void Frame(qzDeviceState& state, std::initializer_list<qzDeviceState::Event> events,
           float frameTime = kFrame) {
    state.ClearEvents();
    state.BeginFrame(frameTime);
    for (const auto& event : events) {
        state.Apply(event.code, event.pressed);
    }
}

}  // namespace

TEST(DeviceState, FirstPressOfAFrameIsTheRepeatKey) {
    qzDeviceState keys(0, 255, 32);
    Frame(keys, {{30, true}, {31, true}});
    // Both presses fall in one frame, so only their order decides: 30 came first and stays the
    // repeat key, while 31 fires in its press frame and then stays silent.
    EXPECT_EQ(keys.LastPressed(), 30);
    EXPECT_TRUE(keys.IsActiveRepeat(31, 0.5f, 0.1f));  // press frame
    for (int i = 0; i < 60; ++i) {
        Frame(keys, {});
        EXPECT_FALSE(keys.IsActiveRepeat(31, 0.5f, 0.1f));
    }
    // Releasing the other key leaves the repeat key alone; releasing it clears it.
    Frame(keys, {{31, false}});
    EXPECT_EQ(keys.LastPressed(), 30);
    Frame(keys, {{30, false}});
    EXPECT_EQ(keys.LastPressed(), -1);
}

TEST(DeviceState, AFrameTimeOfZeroKeepsTheOldRepeatKey) {
    qzDeviceState keys(0, 255, 32);
    Frame(keys, {{30, true}});
    // 31 is pressed in a frame that took no time, so it does not take the repeat over from 30.
    Frame(keys, {{31, true}}, 0.0f);
    EXPECT_EQ(keys.LastPressed(), 30);
}

TEST(DeviceState, RepeatFiresInThePressFrameThenAfterDelayPlusIntervals) {
    qzDeviceState keys(0, 255, 32);
    std::vector<float> fired;
    float held = 0.0f;
    Frame(keys, {{200, true}});
    EXPECT_TRUE(keys.IsActiveRepeat(200, 0.5f, 0.1f));
    for (int i = 0; i < 39; ++i) {  // 0.65 s
        Frame(keys, {});
        held += kFrame;
        if (keys.IsActiveRepeat(200, 0.5f, 0.1f)) {
            fired.push_back(held);
        }
    }
    // 39 frames reach 0.65 s, past 0.5 + 0.1 = 0.6 but short of 0.7, so exactly one repeat is due.
    // The press frame was checked separately and is not in the list.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 0.6f, kFrame);
    for (int i = 0; i < 60; ++i) {
        Frame(keys, {});
        held += kFrame;
        if (keys.IsActiveRepeat(200, 0.5f, 0.1f)) {
            fired.push_back(held);
        }
    }
    // Another 60 frames reach 1.65 s, making repeats due at 0.6, 0.7 and so on to 1.6: eleven,
    // with one to spare for rounding.
    ASSERT_GE(fired.size(), 10u);
    for (size_t i = 1; i < fired.size(); ++i) {
        EXPECT_NEAR(fired[i] - fired[i - 1], 0.1f, kFrame + 1e-4f);
    }
}

TEST(DeviceState, NoIntervalMeansNoRepeatAndALongHoldEndsQuickly) {
    qzDeviceState keys(0, 255, 32);
    Frame(keys, {{57, true}});
    Frame(keys, {}, 100000.0f);
    EXPECT_FALSE(keys.IsActiveRepeat(57, 0.25f, 0.0f));
    EXPECT_FALSE(keys.IsActiveRepeat(57, 0.25f, -1.0f));
    // A huge hold against a tiny interval: the remainder, not a loop.
    EXPECT_TRUE(keys.IsActiveRepeat(57, 0.25f, 1e-6f));
}

TEST(DeviceState, HeldFromThePressFrameAndOnceTheHoldTimeIsReached) {
    qzDeviceState keys(0, 255, 32);
    Frame(keys, {{42, true}});
    EXPECT_TRUE(keys.IsActiveHeld(42, 0.5f));
    Frame(keys, {});
    EXPECT_FALSE(keys.IsActiveHeld(42, 0.5f));
    // With the frame above this makes 41 / 60 = 0.68 s, past the hold time of 0.5 s.
    for (int i = 0; i < 40; ++i) {
        Frame(keys, {});
    }
    EXPECT_TRUE(keys.IsActiveHeld(42, 0.5f));
    EXPECT_TRUE(keys.IsActiveHeld(42, 0.5f));  // stays true while held
    Frame(keys, {{42, false}});
    EXPECT_FALSE(keys.IsActiveHeld(42, 0.5f));
}
