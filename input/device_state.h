// The per-frame state of one buffered input device (the keyboard, the mouse, one joystick):
// which keys are down, the records of this frame, and the device's repeat key with the time
// since it went down. The input implementations share it; every query looks only at the
// device that owns the code.
//
// Per frame: `BeginFrame` (time += frame time), then `Apply` for each record in arrival order.
// A press makes the key the repeat key unless the time is still 0 (an earlier press in the same
// frame, or a frame time of 0): the first press of a frame wins. Releasing the repeat key
// clears it; releasing another key leaves it alone.
#pragma once

#include <cstdint>
#include <vector>

class qzDeviceState {
public:
    struct Event {
        int32_t code = 0;
        bool pressed = false;
    };

    // Codes firstCode .. firstCode + keyCount - 1; at most `eventCapacity` records a frame.
    qzDeviceState(int32_t firstCode, int32_t keyCount, uint32_t eventCapacity);

    void BeginFrame(float frameTime) { timeSincePress_ += frameTime; }
    void ClearEvents() { events_.clear(); }
    void Apply(int32_t code, bool pressed);
    void ReleaseAll();
    // A freshly constructed state.
    void Reset();

    bool Owns(int32_t code) const { return code >= firstCode_ && code < firstCode_ + keyCount_; }
    bool IsDown(int32_t code) const;
    bool WasPressed(int32_t code) const;
    bool WasReleased(int32_t code) const;
    bool IsActiveHeld(int32_t code, float holdTime) const;
    // Moves the device's time on a repeat, so ask once per key and frame.
    bool IsActiveRepeat(int32_t code, float delay, float interval);

    uint32_t EventCapacity() const { return eventCapacity_; }
    const std::vector<Event>& Events() const { return events_; }
    int32_t LastPressed() const { return lastPressed_; }
    float TimeSincePress() const { return timeSincePress_; }

private:
    int32_t firstCode_;
    int32_t keyCount_;
    uint32_t eventCapacity_;
    std::vector<uint8_t> down_;
    std::vector<Event> events_;
    int32_t lastPressed_ = -1;
    float timeSincePress_ = 0.0f;
};
