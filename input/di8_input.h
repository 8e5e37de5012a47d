// The input system over the system keyboard, the system mouse and every attached joystick
// (platform/input/input_devices.h), with force-feedback effects from effect files
// (input/joystick_effect_file.h).
//
// Joystick j answers the codes 269 + 146 j + b: buttons b 0-127 by their buffered records;
// the axis directions (b 128-145) are never down: callers read the axes themselves.
#pragma once

#include "input/keyboard_mouse_input.h"

#include <memory>
#include <set>
#include <vector>

struct qzJoystickState {
    std::unique_ptr<qz::platform::InputDevice> device;
    // X, Y, Z, first slider, second slider, X rotation, Y rotation, Z rotation; -1..1.
    float axes[8] = {};
    std::unique_ptr<qzDeviceState> state;
};

class qzDI8JoystickEffect;

class qzDI8Input final : public qzKeyboardMouseInput {
public:
    qzDI8Input() = default;
    ~qzDI8Input() override;

    void Init(qzWindow* window, bool exclusive) override;
    void Update(float frameTime) override;
    bool WasReleased(int32_t code) override;
    bool IsDown(int32_t code) override;
    bool WasPressed(int32_t code) override;
    bool IsActiveRepeat(int32_t code, float delay, float interval) override;
    bool IsActiveHeld(int32_t code, float holdTime) override;
    qzSharedString GetKeyName(int32_t code) override;
    int32_t GetJoystickCount() override { return static_cast<int32_t>(joysticks_.size()); }
    qzJoystickEffect* CreateJoystickEffect(int32_t joystick,
                                           const qzSharedString& effectFile) override;
    bool GetJoystickName(int32_t joystick, qzSharedString& name, int32_t& productId,
                         int32_t& instanceId) override;
    qzVector3 GetJoystickAxes(int32_t joystick) override;
    float GetJoystickAxis(int32_t joystick, int32_t index) override;
    qzVector3 GetRemoteData(int32_t remote, int32_t which) override { return {}; }
    bool IsPointerOutside(int32_t pointer) override { return cursorInside_ == 0; }

    // Releases every device; Init opens them again.
    void Shutdown();

private:
    friend class qzDI8JoystickEffect;
    qzDeviceState* StateFor(int32_t code);

    std::vector<qzJoystickState> joysticks_;
    // Effects still alive: they lose their joystick when it closes.
    std::set<qzDI8JoystickEffect*> effects_;
};
