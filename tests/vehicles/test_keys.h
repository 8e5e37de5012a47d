// Keys as a test holds them: an input system whose down and pressed keys, mouse movement and
// pad axes the test sets directly, attached to the engine for the length of a scope.
#pragma once

#include "app/engine.h"
#include "input/input.h"

#include <set>
#include <vector>

// An effect that keeps what it was last told.
class RecordingEffect final : public qzJoystickEffect {
public:
    void Start() override { started = true; }
    void Stop() override { started = false; }
    void SetMagnitude(float value, bool) override { magnitude = value; }
    void SetGain(float value, bool) override { gain = value; }
    bool started = false;
    float magnitude = 0.0f;
    float gain = -1.0f;
};

class TestKeys final : public qzInput {
public:
    TestKeys() { g_Engine.Attach(nullptr, nullptr, this); }
    ~TestKeys() override { g_Engine.Attach(nullptr, nullptr, nullptr); }

    // Holds a key from now on; its press shows in the next frame only (`NextFrame`).
    void Press(int32_t code) {
        down.insert(code);
        pressed.insert(code);
    }
    void Release(int32_t code) { down.erase(code); }
    // Lets a held key go; its release shows in the next frame only.
    void LetGo(int32_t code) {
        down.erase(code);
        released.insert(code);
    }
    void NextFrame() {
        pressed.clear();
        released.clear();
    }

    void Init(qzWindow*, bool) override {}
    void Update(float) override {}
    bool WasReleased(int32_t code) override { return released.count(code) != 0; }
    bool IsDown(int32_t code) override { return down.count(code) != 0; }
    bool WasPressed(int32_t code) override { return pressed.count(code) != 0; }
    bool IsActiveRepeat(int32_t code, float, float) override { return WasPressed(code); }
    bool IsActiveHeld(int32_t code, float) override { return WasPressed(code); }
    qzSharedString GetKeyName(int32_t) override { return u""; }
    qzVector3 GetMouseDelta(int32_t) override { return mouse; }
    qzIntPoint GetMousePosition(int32_t) override { return {}; }
    qzFloatPair GetMouseScale(int32_t) override { return {1.0f, 1.0f}; }
    void SetMousePosition(int32_t, qzIntPoint) override {}
    int32_t GetJoystickCount() override { return joysticks; }
    qzJoystickEffect* CreateJoystickEffect(int32_t, const qzSharedString& file) override {
        effectFiles.push_back(file);
        auto* effect = new RecordingEffect();
        effects.push_back(effect);
        return effect;
    }
    bool GetJoystickName(int32_t joystick, qzSharedString& name, int32_t&, int32_t&) override {
        if (joystick < 0 || static_cast<size_t>(joystick) >= joystickNames.size()) {
            return false;
        }
        name = joystickNames[static_cast<size_t>(joystick)];
        return true;
    }
    qzVector3 GetJoystickAxes(int32_t joystick) override {
        return joystick < joysticks ? axes : qzVector3{};
    }
    float GetJoystickAxis(int32_t, int32_t) override { return 0.0f; }
    qzVector3 GetRemoteData(int32_t, int32_t) override { return {}; }
    int32_t GetPointerCount() override { return 1; }
    bool IsPointerOutside(int32_t) override { return false; }

    std::set<int32_t> down;
    std::set<int32_t> pressed;
    std::set<int32_t> released;
    qzVector3 mouse;
    qzVector3 axes;
    int32_t joysticks = 0;
    std::vector<qzSharedString> joystickNames;
    std::vector<qzSharedString> effectFiles;
    std::vector<RecordingEffect*> effects;  // owned by whoever asked for them
};
