// The input system: the one object through which the game reads the keyboard, the mouse,
// joysticks and Wii remotes, by key code (input/key_names.h).
//
// Once per frame, first thing in the engine's frame, `qzInput::Update` turns the records every
// device buffered since the last frame into a view that stays the same for the whole frame:
// whether a key is down, was pressed or released in this frame, has been held long enough, or
// should repeat now. Everything else (menus, cars, the console, key bindings) asks afterwards,
// so a press is seen by all of them in the same frame. The pointer is kept in the game's
// virtual resolution ("VirtualRTx" x "VirtualRTy", 800 x 600 unless set). Typed characters go
// to the front one of the registered text receivers.
//
// `CreateInputSystem` (input/create_input_system.h) picks the implementation: `qzDI8Input`
// (keyboard, mouse, joysticks) or `qzWiiInput` (keyboard, mouse, Wii remotes). Main thread only.
#pragma once

#include "app/engine.h"
#include "foundation/containers.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <map>
#include <vector>

class qzWindow;

// A text-input target (a text field, the console): owned by its caller and only referenced by
// the input system, which calls `Update` once per frame on every registered receiver.
class qzTextReceiver {
public:
    virtual ~qzTextReceiver() = default;
    virtual void Update() {}

    qzSharedString text;
    int32_t cursor = 0;
    uint8_t active = 0;  // 1 while registered
    // Empty: every character is allowed.
    std::vector<char16_t> allowedCharacters;
};

// A force-feedback effect on one joystick, made from an effect file.
class qzJoystickEffect {
public:
    virtual ~qzJoystickEffect() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // value -1..1 of the effect's full strength; without download the device keeps the old
    // value until the effect is next started.
    virtual void SetMagnitude(float value, bool download) = 0;
    // value 0..1.
    virtual void SetGain(float value, bool download) = 0;
};

class qzNullJoystickEffect final : public qzJoystickEffect {
public:
    void Start() override {}
    void Stop() override {}
    void SetMagnitude(float, bool) override {}
    void SetGain(float, bool) override {}
};

struct qzIntPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct qzFloatPair {
    float x = 0.0f;
    float y = 0.0f;
};

class qzInput : public qzInputDevice {
public:
    qzInput();
    ~qzInput() override = default;
    qzInput(const qzInput&) = delete;
    qzInput& operator=(const qzInput&) = delete;

    // Opens the devices for the window (may be null: no client area, the pointer in screen
    // pixels); a repeated Init releases everything first. Exclusive: the game runs full screen.
    virtual void Init(qzWindow* window, bool exclusive) = 0;
    void Update(float frameTime) override = 0;
    // The engine's window hook hands typed characters on as they come.
    void ReceiveChar(uint32_t character) override { OnChar(static_cast<char16_t>(character)); }
    virtual bool WasReleased(int32_t code) = 0;
    virtual bool IsDown(int32_t code) = 0;
    bool WasPressed(int32_t code) override = 0;
    // True in the press frame, then after `delay` seconds held, then every `interval`.
    virtual bool IsActiveRepeat(int32_t code, float delay, float interval) = 0;
    // True in the press frame and in every frame once held for `holdTime` seconds.
    virtual bool IsActiveHeld(int32_t code, float holdTime) = 0;
    // The name shown to the player, in the current language.
    virtual qzSharedString GetKeyName(int32_t code) = 0;
    virtual void AddTextReceiver(qzTextReceiver* receiver);
    virtual void RemoveTextReceiver(qzTextReceiver* receiver);
    // Pointers: both implementations have one and ignore the index.
    // x, y, wheel of this frame; a wheel rolled back (toward the player) is positive.
    virtual qzVector3 GetMouseDelta(int32_t pointer) = 0;
    virtual qzIntPoint GetMousePosition(int32_t pointer) = 0;
    virtual qzFloatPair GetMouseScale(int32_t pointer) = 0;  // window pixels per virtual pixel
    virtual void SetMousePosition(int32_t pointer, qzIntPoint position) = 0;
    virtual int32_t GetJoystickCount() = 0;
    // Never null; owned by the caller. Does nothing when the joystick or the file is unusable.
    virtual qzJoystickEffect* CreateJoystickEffect(int32_t joystick,
                                                   const qzSharedString& effectFile) = 0;
    virtual bool GetJoystickName(int32_t joystick, qzSharedString& name, int32_t& productId,
                                 int32_t& instanceId) = 0;
    // X, Y, Z; the origin for a joystick that does not exist.
    virtual qzVector3 GetJoystickAxes(int32_t joystick) = 0;
    // Further axes: 0 first slider, 1 second slider, 2-4 X, Y, Z rotation; 0 outside.
    virtual float GetJoystickAxis(int32_t joystick, int32_t index) = 0;
    virtual qzVector3 GetRemoteData(int32_t remote, int32_t which) = 0;
    virtual int32_t GetPointerCount() = 0;
    virtual bool IsPointerOutside(int32_t pointer) = 0;

    // A typed character from the main window: 8 erases before the cursor.
    void OnChar(char16_t character);
    // Calls every registered receiver's Update, front to back.
    void UpdateTextReceivers();
    const std::vector<qzTextReceiver*>& TextReceivers() const { return textReceivers_; }

    // Symbolic names (compared without regard to case) and codes, from the one key table.
    std::map<qzSharedString, int32_t, qzNameLess> KeyCodesByName;
    std::map<int32_t, qzSharedString> KeyNamesByCode;

protected:
    void ClearTextReceivers();

private:
    std::vector<qzTextReceiver*> textReceivers_;
};

// The engine's input system, null when it runs without one. Every input device the engine is
// given is a `qzInput` (`CreateInputSystem`).
inline qzInput* EngineInput() {
    return static_cast<qzInput*>(g_Engine.Input());
}

// The code for a symbolic name; false (and `code` unchanged) when the table lacks it.
bool FindKeyCode(const qzInput& input, const qzSharedString& name, int32_t& code);
