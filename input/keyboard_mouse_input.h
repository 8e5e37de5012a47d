// The keyboard and mouse half of the input system, shared by both implementations: the two
// system devices, their per-frame state, the pointer in virtual pixels, and the display names
// of keyboard and mouse codes.
//
// The pointer: full screen, it moves by the mouse's movement; windowed, it follows the system
// cursor inside the window's client area, divided by the scale (window pixels per virtual
// pixel) when a video device draws at the virtual resolution. It is clamped to the virtual
// resolution. A frame in which the cursor is outside the window drops the mouse's records and
// releases its buttons, so clicks elsewhere do nothing. A window of no size keeps the scale at 1.
//
// Repeats: an interval of 0 or less gives no repeats; the time since the last repeat is reduced
// by the interval with a remainder, never in a loop. A text receiver's cursor is clamped into
// its text before it is used.
#pragma once

#include "app/window.h"
#include "input/device_state.h"
#include "input/input.h"
#include "platform/input/input_devices.h"

#include <memory>

class qzKeyboardMouseInput : public qzInput {
public:
    qzKeyboardMouseInput();
    ~qzKeyboardMouseInput() override;

    qzVector3 GetMouseDelta(int32_t pointer) override { return movement_; }
    qzIntPoint GetMousePosition(int32_t pointer) override { return position_; }
    qzFloatPair GetMouseScale(int32_t pointer) override { return scale_; }
    void SetMousePosition(int32_t pointer, qzIntPoint position) override;
    int32_t GetPointerCount() override { return 1; }

    const qzDeviceState& Keyboard() const { return keyboard_; }
    const qzDeviceState& Mouse() const { return mouse_; }

protected:
    // Init steps shared by both: false when a device failed (Init then ends silently).
    bool OpenKeyboardAndMouse(qzWindow* window, bool exclusive);
    void CloseKeyboardAndMouse();
    void UpdateKeyboard(float frameTime);
    void UpdateMouse(float frameTime);
    // `wiiClamp`: the Wii variant clamps to 0..VirtualRTx instead of 0..VirtualRTx - 1.
    void UpdatePointer(bool wiiClamp);

    // For codes 0-268; false for any other code.
    bool KeyboardMouseDown(int32_t code) const;
    bool KeyboardMousePressed(int32_t code);
    bool KeyboardMouseReleased(int32_t code) const;
    qzDeviceState* DeviceFor(int32_t code);
    // Display names of codes 0-268 (rules shared by both implementations); false otherwise.
    bool KeyboardMouseKeyName(int32_t code, qzSharedString& name) const;

    uint8_t cursorInside_ = 1;
    qzWindow* window_ = nullptr;
    bool opened_ = false;

private:
    qzWindow::Rect ClientRect(int32_t virtualWidth, int32_t virtualHeight) const;
    qzFloatPair ScaleFor(const qzWindow::Rect& client, int32_t virtualWidth,
                         int32_t virtualHeight) const;

    std::unique_ptr<qz::platform::InputDevice> keyboardDevice_;
    std::unique_ptr<qz::platform::InputDevice> mouseDevice_;
    qzDeviceState keyboard_;
    qzDeviceState mouse_;
    qzVector3 movement_;
    qzIntPoint position_;
    qzFloatPair scale_;
};

// "VirtualRTx" and "VirtualRTy": the virtual resolution, 800 x 600 when unset or not positive.
void VirtualResolution(int32_t& width, int32_t& height);
