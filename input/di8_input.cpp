/*
 * Turns the buffered records and axis readings of the attached joysticks into per-frame state,
 * beside the keyboard and mouse that the base class handles. Init opens the devices, Update
 * refreshes them once a frame, and the key queries go through StateFor to the device state that
 * owns the code. Effects handed to callers point back at the input object and at a joystick slot,
 * so both sides keep track: an effect leaves `effects_` when it is deleted, and Shutdown detaches
 * the remaining ones before the devices go.
 */
#include "input/di8_input.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/name_hash.h"
#include "input/joystick_effect_file.h"
#include "input/key_names.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

using qz::platform::ForceEffect;
using qz::platform::ForceEffectDescription;
using qz::platform::InputDevice;
using qz::platform::InputRecord;

namespace {

constexpr uint32_t kJoystickBuffer = 32;

// Maps a strength to ten-thousandths: 0.5 gives 5000, 1.5 is held at a `high` of 10000. The limits
// apply before the cast, so a huge value can't overflow the integer.
int32_t Scaled(float value, int32_t low, int32_t high) {
    const float scaled =
        std::clamp(value * 10000.0f, static_cast<float>(low), static_cast<float>(high));
    // std::clamp lets NaN through because comparisons with it are false, and casting NaN to an
    // integer is undefined, hence the 0.
    return std::isnan(scaled) ? 0 : static_cast<int32_t>(scaled);
}

}  // namespace

// Plays the effects of one file together on one joystick. With a null `joystick_` (no such
// joystick, or closed since) the playback calls do nothing, so a caller can still hold and delete
// the object after the input object is gone.
class qzDI8JoystickEffect final : public qzJoystickEffect {
public:
    qzDI8JoystickEffect(qzDI8Input* input, qzJoystickState* joystick)
        : input_(input), joystick_(joystick) {
        input_->effects_.insert(this);
    }
    ~qzDI8JoystickEffect() override {
        Stop();
        // Null after Detach: the input object may be destroyed by then, and Shutdown has emptied
        // the set itself.
        if (input_) {
            input_->effects_.erase(this);
        }
    }
    void Start() override {
        // `started_` stays 1 until Stop, even when an effect of limited duration has played out;
        // to play it again, call Stop first.
        if (!joystick_ || started_) {
            return;
        }
        started_ = 1;
        for (auto& effect : effects_) {
            effect->Start(0);
        }
    }
    void Stop() override {
        if (!joystick_ || !started_) {
            return;
        }
        started_ = 0;
        for (auto& effect : effects_) {
            effect->Stop();
        }
    }
    void SetMagnitude(float value, bool download) override {
        if (!joystick_) {
            return;
        }
        for (auto& effect : effects_) {
            effect->SetMagnitude(Scaled(value, -10000, 10000), download);
        }
    }
    void SetGain(float value, bool download) override {
        if (!joystick_) {
            return;
        }
        for (auto& effect : effects_) {
            effect->SetGain(Scaled(value, 0, 10000), download);
        }
    }
    // The joystick closes: its effects go with it and nothing plays any more.
    void Detach() {
        // Destroys the device-side effects while the joystick's device still exists; Shutdown
        // clears `joysticks_` only afterwards.
        effects_.clear();
        joystick_ = nullptr;
        input_ = nullptr;
        started_ = 0;
    }
    void Add(std::unique_ptr<ForceEffect> effect) { effects_.push_back(std::move(effect)); }
    size_t Count() const { return effects_.size(); }

private:
    qzDI8Input* input_;
    qzJoystickState* joystick_;
    std::vector<std::unique_ptr<ForceEffect>> effects_;
    uint8_t started_ = 0;
};

qzDI8Input::~qzDI8Input() {
    Shutdown();
}

void qzDI8Input::Shutdown() {
    // Detach doesn't remove the effect from `effects_`, so the loop's iterator stays valid; the
    // set is emptied in one go afterwards.
    for (qzDI8JoystickEffect* effect : effects_) {
        effect->Detach();
    }
    effects_.clear();
    for (qzJoystickState& joystick : joysticks_) {
        joystick.device->Unacquire();
    }
    joysticks_.clear();
    CloseKeyboardAndMouse();
}

void qzDI8Input::Init(qzWindow* window, bool exclusive) {
    if (opened_) {
        Shutdown();
    }
    if (!OpenKeyboardAndMouse(window, exclusive)) {
        return;
    }
    const int32_t count = qz::platform::JoystickCount();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<InputDevice> device = InputDevice::OpenJoystick(i);
        if (!device) {
            // A joystick that fails to open takes no number: if the second of three fails, the
            // third becomes joystick 1 and its codes start at 269 + 146 = 415.
            continue;
        }
        qzJoystickState joystick;
        joystick.device = std::move(device);
        const auto j = static_cast<int32_t>(joysticks_.size());
        joystick.state = std::make_unique<qzDeviceState>(
            qzKeys::JoystickCode(j, 0), qzKeys::kJoystickButtonCount, kJoystickBuffer);
        joysticks_.push_back(std::move(joystick));
    }
    for (size_t j = 0; j < joysticks_.size(); ++j) {
        InputDevice& device = *joysticks_[j].device;
        LogPrintfVerbose(&g_Console, "ENGINE: Setting up joystick %d", static_cast<int>(j));
        // A joystick that refuses the buffer isn't acquired here but stays in the list, so the
        // numbers and codes of the later ones don't shift.
        if (!device.SetBufferSize(kJoystickBuffer)) {
            continue;
        }
        if (!device.SetAutoCenter(false)) {
            ConsolePrintf(&g_Console, "ENGINE: Joystick %d failed removing autocenter",
                          static_cast<int>(j));
        }
        device.Acquire();
        LogPrintfVerbose(&g_Console, "ENGINE: Joystick %d set up", static_cast<int>(j));
    }
}

void qzDI8Input::Update(float frameTime) {
    UpdateKeyboard(frameTime);
    UpdateMouse(frameTime);
    UpdatePointer(false);
    if (!joysticks_.empty()) {
        qz::platform::PollJoysticks();
    }
    for (size_t j = 0; j < joysticks_.size(); ++j) {
        qzJoystickState& joystick = joysticks_[j];
        qzDeviceState& state = *joystick.state;
        // Cleared before the read, so a failed read below can't leave last frame's presses visible
        // for another frame.
        state.ClearEvents();
        state.BeginFrame(frameTime);
        int32_t axes[8];
        if (joystick.device->ReadAxes(axes)) {
            for (int i = 0; i < 8; ++i) {
                joystick.axes[i] = static_cast<float>(axes[i]) / 1000.0f;
            }
        } else {
            joystick.axes[0] = joystick.axes[1] = joystick.axes[2] = 0.0f;
        }
        InputRecord records[kJoystickBuffer];
        uint32_t count = 0;
        if (!joystick.device->Read(records, kJoystickBuffer, count)) {
            // Acquired again so that a later frame can read; the buttons are let go meanwhile,
            // since their release records may never arrive.
            joystick.device->Acquire();
            state.ReleaseAll();
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // Axes, sliders and hats are read from the state, not from records.
            if (records[i].offset < 48 || records[i].offset - 48 >= qzKeys::kJoystickButtonCount) {
                continue;
            }
            // Button offsets start at 48, so offset 53 is button 5, and on joystick 1 that is code
            // 269 + 146 + 5 = 420. Bit 0x80 of the data tells a press from a release.
            const auto button = static_cast<int32_t>(records[i].offset - 48);
            state.Apply(qzKeys::JoystickCode(static_cast<int32_t>(j), button),
                        (records[i].data & 0x80u) != 0);
        }
    }
}

qzDeviceState* qzDI8Input::StateFor(int32_t code) {
    if (qzDeviceState* device = DeviceFor(code)) {
        return device;
    }
    // Stops lower codes before the division: 100 would give (100 - 269) / 146 = -1 and index in
    // front of `joysticks_`.
    if (code < qzKeys::kJoystickStart) {
        return nullptr;
    }
    const int32_t j = (code - qzKeys::kJoystickStart) / qzKeys::kJoystickBlock;
    if (j >= GetJoystickCount()) {
        return nullptr;
    }
    qzDeviceState* state = joysticks_[static_cast<size_t>(j)].state.get();
    // Refuses the axis directions: code 545 falls to joystick 1, whose buttons end at 415 + 127 =
    // 542.
    return state->Owns(code) ? state : nullptr;
}

bool qzDI8Input::IsDown(int32_t code) {
    qzDeviceState* state = StateFor(code);
    return state && state->IsDown(code);
}

bool qzDI8Input::WasPressed(int32_t code) {
    // Mouse axis codes are judged by KeyboardMousePressed, not by a device state; IsActiveHeld and
    // IsActiveRepeat reach this through their call to WasPressed.
    if (code >= qzKeys::kMouseAxisStart && code < qzKeys::kMouseAxisEnd) {
        return KeyboardMousePressed(code);
    }
    qzDeviceState* state = StateFor(code);
    return state && state->WasPressed(code);
}

bool qzDI8Input::WasReleased(int32_t code) {
    qzDeviceState* state = StateFor(code);
    return state && state->WasReleased(code);
}

bool qzDI8Input::IsActiveHeld(int32_t code, float holdTime) {
    if (WasPressed(code)) {
        return true;
    }
    qzDeviceState* state = StateFor(code);
    return state && state->IsActiveHeld(code, holdTime);
}

bool qzDI8Input::IsActiveRepeat(int32_t code, float delay, float interval) {
    // Returning in the press frame also keeps the state's own repeat query, which can move the
    // device's time, from running then.
    if (WasPressed(code)) {
        return true;
    }
    qzDeviceState* state = StateFor(code);
    return state && state->IsActiveRepeat(code, delay, interval);
}

qzSharedString qzDI8Input::GetKeyName(int32_t code) {
    qzSharedString name;
    if (KeyboardMouseKeyName(code, name)) {
        return name;
    }
    qzLanguage& language = g_Engine.Language();
    if (code >= qzKeys::kJoystickStart) {
        const int32_t j = (code - qzKeys::kJoystickStart) / qzKeys::kJoystickBlock;
        // Undoes the code layout: 420 - 269 = 151 gives joystick 1 and button 5, shown to the
        // player counted from one, as 2 and 6.
        const int32_t b = (code - qzKeys::kJoystickStart) % qzKeys::kJoystickBlock;
        if (b < qzKeys::kJoystickButtonCount) {
            return FormatString(u"%ls%d %ls %d", language.GetText(32784).CStr(), j + 1,
                                language.GetText(32791).CStr(), b + 1);
        }
        const int32_t number = b < 134 ? 32657 + b : 32653 + b;
        return FormatString(u"%ls%d %ls", language.GetText(32784).CStr(), j + 1,
                            language.GetText(number).CStr());
    }
    return language.GetText(u"Empty");
}

qzJoystickEffect* qzDI8Input::CreateJoystickEffect(int32_t joystick,
                                                   const qzSharedString& effectFile) {
    if (joystick < 0 || joystick >= GetJoystickCount()) {
        return new qzDI8JoystickEffect(this, nullptr);
    }
    // The effect keeps this address, so `joysticks_` must not grow or shrink while effects are
    // attached; Shutdown detaches them before it clears the vector.
    qzJoystickState& state = joysticks_[static_cast<size_t>(joystick)];
    auto* effect = new qzDI8JoystickEffect(this, &state);
    std::vector<ForceEffectDescription> stored;
    const int32_t result = ReadJoystickEffectFile(effectFile, stored);
    if (result != kEffectFileOk) {
        // Logged as a signed number: a missing file shows as -2147024894, an invalid one as
        // -2147024809. The caller still gets an effect, just an empty one.
        ConsolePrintf(&g_Console, "%ls failed -> %d", effectFile.CStr(), result);
        return effect;
    }
    size_t made = 0;
    for (const ForceEffectDescription& description : stored) {
        if (auto created = ForceEffect::Create(*state.device, description)) {
            effect->Add(std::move(created));
            ++made;
        }
    }
    if (made == 0 && !stored.empty()) {
        ConsolePrintf(&g_Console,
                      "Joystick %d plays none of the effects of %ls: it has no force "
                      "feedback for them",
                      joystick, effectFile.CStr());
    }
    return effect;
}

bool qzDI8Input::GetJoystickName(int32_t joystick, qzSharedString& name, int32_t& productId,
                                 int32_t& instanceId) {
    if (joystick < 0 || joystick >= GetJoystickCount()) {
        return false;
    }
    std::u16string hostName;
    uint8_t product[16], instance[16];
    // The outputs are written only after this succeeds, so on false the caller's values are
    // unchanged.
    if (!joysticks_[static_cast<size_t>(joystick)].device->Describe(hostName, product, instance)) {
        return false;
    }
    name = qzSharedString::FromWide(hostName.data(), static_cast<int32_t>(hostName.size()));
    productId = static_cast<int32_t>(HashBytes(0, product, 16));
    instanceId = static_cast<int32_t>(HashBytes(0, instance, 16));
    return true;
}

qzVector3 qzDI8Input::GetJoystickAxes(int32_t joystick) {
    if (joystick < 0 || joystick >= GetJoystickCount()) {
        return {};
    }
    const float* axes = joysticks_[static_cast<size_t>(joystick)].axes;
    return {axes[0], axes[1], axes[2]};
}

float qzDI8Input::GetJoystickAxis(int32_t joystick, int32_t index) {
    if (joystick < 0 || joystick >= GetJoystickCount() || index < 0 || index > 4) {
        return 0.0f;
    }
    // Skips X, Y and Z: index 2 reads axes[5], the X rotation.
    return joysticks_[static_cast<size_t>(joystick)].axes[3 + index];
}
