/*
 * Tracks which keys of one code range are down, beside a bounded list of press and release events.
 * `Apply` updates both; the queries combine them with the time since the last tracked press, and
 * only that key can count as held or repeating.
 */
#include "input/device_state.h"

#include <algorithm>
#include <cmath>

qzDeviceState::qzDeviceState(int32_t firstCode, int32_t keyCount, uint32_t eventCapacity)
    : firstCode_(firstCode),
      keyCount_(keyCount),
      eventCapacity_(eventCapacity),
      down_(static_cast<size_t>(keyCount), 0) {
    events_.reserve(eventCapacity);
}

void qzDeviceState::Apply(int32_t code, bool pressed) {
    // A full event list drops the whole change, key state included.
    if (!Owns(code) || events_.size() >= eventCapacity_) {
        return;
    }
    events_.push_back({code, pressed});
    if (pressed) {
        down_[static_cast<size_t>(code - firstCode_)] = 1;
        // A press while the time is still zero doesn't take over `lastPressed_`, so of two
        // simultaneous presses the first keeps the repeat.
        if (timeSincePress_ != 0.0f) {
            lastPressed_ = code;
            timeSincePress_ = 0.0f;
        }
    } else {
        down_[static_cast<size_t>(code - firstCode_)] = 0;
        if (lastPressed_ == code) {
            lastPressed_ = -1;
        }
    }
}

// Events and `lastPressed_` stay, but holds and repeats stop because they need the key down.
void qzDeviceState::ReleaseAll() {
    std::fill(down_.begin(), down_.end(), 0);
}

void qzDeviceState::Reset() {
    ReleaseAll();
    events_.clear();
    lastPressed_ = -1;
    timeSincePress_ = 0.0f;
}

bool qzDeviceState::IsDown(int32_t code) const {
    return Owns(code) && down_[static_cast<size_t>(code - firstCode_)] != 0;
}

bool qzDeviceState::WasPressed(int32_t code) const {
    return std::any_of(events_.begin(), events_.end(),
                       [code](const Event& e) { return e.code == code && e.pressed; });
}

bool qzDeviceState::WasReleased(int32_t code) const {
    return std::any_of(events_.begin(), events_.end(),
                       [code](const Event& e) { return e.code == code && !e.pressed; });
}

bool qzDeviceState::IsActiveHeld(int32_t code, float holdTime) const {
    if (WasPressed(code)) {
        return true;
    }
    return IsDown(code) && lastPressed_ == code && timeSincePress_ > 0.0f &&
           timeSincePress_ >= holdTime;
}

bool qzDeviceState::IsActiveRepeat(int32_t code, float delay, float interval) {
    if (WasPressed(code)) {
        return true;
    }
    if (!IsDown(code) || lastPressed_ != code || !(timeSincePress_ > 0.0f) ||
        !(timeSincePress_ >= delay)) {
        return false;
    }
    float past = timeSincePress_ - delay;
    if (past == 0.0f) {
        return true;
    }
    // No interval means no repeat: reducing by it would never end.
    if (!(interval > 0.0f) || past < interval) {
        return false;
    }
    // The remainder of repeated subtraction, exactly, without looping over a long hold.
    past = std::fmod(past, interval);
    // Carries the overshoot over: with delay 0.5, interval 0.25 and time 1.125, 0.625 past leaves
    // 0.125, so the time becomes 0.625 and the next repeat is due 0.125 later.
    timeSincePress_ = delay + past;
    return true;
}
