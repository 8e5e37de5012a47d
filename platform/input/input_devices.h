// The input devices as the engine's input system reads them: the system keyboard, the system
// mouse and every attached joystick, each with its own buffer of records, over SDL2.
//
// A device collects records from the moment it is acquired until it is unacquired; the input
// system drains them once per frame with `Read`, oldest first. Host events reach the buffers
// through an event watch, as they arrive, so the window's own event pump (which takes every
// event off the queue) and the input devices see the same events independently. Pushed host
// events are therefore seen like real ones; the host's polled keyboard state is never used.
//
// A record names the object that changed by its offset in the device's state, and its data:
//   keyboard  offset = the key's scan code (see `KeyboardCodeForHost`); data bit 7 set = pressed
//   mouse     offset 0 x movement, 4 y movement (data: signed pixels), 8 wheel (data: signed,
//             120 per notch, forward positive), 12 + b button b (0 left, 1 right, 2 middle,
//             3 and 4 the side buttons); data bit 7 set = pressed
//   joystick  offset 48 + b button b; data bit 7 set = pressed. Axes are read as a state.
//
// The host scancode table covers every key name the engine knows. Keys the host has no code
// for (ABNT_C2, UNDERLINE, AX, UNLABELED, WAKE) sit on the host's unused international and
// language codes. Tests drive the devices through platform/input/input_injection.h (posted host
// events and virtual joysticks; virtual joysticks have no force feedback).
//
// Main thread only, except that the buffers are filled from whichever thread posts host events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform {

struct InputRecord {
    uint32_t offset = 0;
    uint32_t data = 0;
};

enum class InputDeviceKind { kKeyboard, kMouse, kJoystick };

// Starts the host's event, joystick and force-feedback services and the event watch; false
// when the host refuses. Later calls only report the first result.
bool StartInputDevices();

// One buffered device: the keyboard, the mouse or one joystick.
class InputDevice {
public:
    static std::unique_ptr<InputDevice> OpenKeyboard();
    static std::unique_ptr<InputDevice> OpenMouse();
    // The joystick at enumeration index `index` (0 .. JoystickCount() - 1); null on failure.
    static std::unique_ptr<InputDevice> OpenJoystick(int32_t index);
    ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Records beyond the size are dropped until the next read; false for a size of 0.
    bool SetBufferSize(uint32_t size);
    bool Acquire();
    void Unacquire();
    bool Acquired() const;
    // Up to `capacity` records, oldest first, into `records`; false when the device is not
    // acquired (count 0).
    bool Read(InputRecord* records, uint32_t capacity, uint32_t& count);

    // Joysticks: the state of eight axes (X, Y, Z, first slider, second slider, X rotation,
    // Y rotation, Z rotation) in -1000..1000; axes the device lacks read 0. False when the
    // device is gone or not acquired.
    bool ReadAxes(int32_t axes[8]);
    // Joysticks: the host's product name, a 16-byte product identifier and a 16-byte identifier
    // of this instance.
    bool Describe(std::u16string& name, uint8_t product[16], uint8_t instance[16]) const;
    // Joysticks: whether the device can play force-feedback effects.
    bool HasForceFeedback() const;
    bool SetAutoCenter(bool on);

    InputDeviceKind Kind() const;
    struct State;

private:
    explicit InputDevice(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend class ForceEffect;
};

int32_t JoystickCount();
// Brings every joystick's state up to date and turns its changes into records; once per frame
// before the joysticks are read.
void PollJoysticks();

// The scan code of a host key (the keyboard records' offset); 0 for keys the table lacks.
int32_t KeyboardCodeForHost(int32_t hostScancode);
// The host key of a scan code; 0 when none.
int32_t HostScancodeForKeyboardCode(int32_t code);
// The host's name of the key with that scan code; empty when the host has no such key.
std::u16string KeyboardKeyName(int32_t code);

// The pointer in screen pixels, as the last mouse event left it (the window's position added
// to window-relative positions; pushed events without a window count as screen positions).
void CursorPosition(int32_t& x, int32_t& y);
// Moves the pointer (the host pointer when the host allows it).
void SetCursorPosition(int32_t x, int32_t y);

// One force-feedback effect, as an effect file describes it.
struct ForceEffectDescription {
    enum Type {
        kConstant,
        kSine,
        kSquare,
        kTriangle,
        kSawtoothUp,
        kSawtoothDown,
        kRamp,
        kSpring,
        kDamper,
        kInertia,
        kFriction
    };
    Type type = kConstant;
    int32_t magnitude = 10000;  // -10000..10000
    int32_t endMagnitude = 0;   // ramps only
    int32_t periodMs = 100;     // periodic effects
    int32_t durationMs = -1;    // -1: until stopped
    int32_t gain = 10000;       // 0..10000
    int32_t directionCentidegrees = 0;
};

// An effect created on a joystick; the joystick must outlive it.
class ForceEffect {
public:
    // Null when the device has no force feedback or refuses the effect.
    static std::unique_ptr<ForceEffect> Create(InputDevice& joystick,
                                               const ForceEffectDescription& description);
    ~ForceEffect();
    ForceEffect(const ForceEffect&) = delete;
    ForceEffect& operator=(const ForceEffect&) = delete;

    // `iterations` 0 means until stopped.
    bool Start(uint32_t iterations);
    bool Stop();
    // Magnitude -10000..10000, gain 0..10000; without download the device keeps playing the
    // old values until the next download.
    int32_t Magnitude() const { return description_.magnitude; }
    bool SetMagnitude(int32_t magnitude, bool download);
    int32_t Gain() const { return description_.gain; }
    bool SetGain(int32_t gain, bool download);

private:
    ForceEffect() = default;
    bool Download();
    void* haptic_ = nullptr;
    int32_t id_ = -1;
    ForceEffectDescription description_;
};

}  // namespace qz::platform
