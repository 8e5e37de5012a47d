/*
 * Turns a key press into one firing of a trigger's targets. A pulse sets `armed`; the per-frame
 * input handler then tests the key and, when the test holds, sends this trigger a message instead
 * of firing directly. The message handler fires the targets, clears `armed` and hands the event to
 * the network host and the replay recorder, so a local key press and a repeated event take the
 * same path.
 */
#include "mission/objects/key_trigger.h"

#include "input/input.h"
#include "menu/key_control.h"
#include "menu/menu_function.h"
#include "menu/player_controls.h"

namespace {

// Keyboard codes, then the first pad's 128 buttons.
constexpr int32_t kAnyKeyboardLast = 210;
constexpr int32_t kAnyPadFirst = 269;
constexpr int32_t kAnyPadLast = 396;

bool AnyKeyPressed(qzInput& input) {
    // Every code is asked, so each input's pressed state is read this frame.
    bool pressed = false;
    // The call stands left of `||`, so a key found early does not stop the later codes from being
    // asked. Codes 211 to 268, between the two ranges, are left out.
    for (int32_t code = 0; code <= kAnyKeyboardLast; ++code) {
        pressed = input.WasPressed(code) || pressed;
    }
    for (int32_t code = kAnyPadFirst; code <= kAnyPadLast; ++code) {
        pressed = input.WasPressed(code) || pressed;
    }
    return pressed;
}

const qzKeyControl* FindBinding(const qzSharedString& name) {
    if (const qzKeyControl* control = FindKeyControlByName(name)) {
        return control;
    }
    qzEntity* function = FindMenuFunctionByName(name);
    // A menu function found by name may be of another kind, so its type is checked before the
    // cast.
    if (function == nullptr || !function->IsKindOf(qzKeyControl::kTypeId)) {
        return nullptr;
    }
    return static_cast<const qzKeyControl*>(function);
}

}  // namespace

void RegisterKeyTriggerFireName() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzKeyTriggerFire);
        return true;
    }();
    (void)registered;
}

void qzKeyTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(mode);
    writer->WriteString(keyName);
    qzTrigger::Save(writer);
}

void qzKeyTrigger::Load(qzSerializeLoad* reader) {
    mode = reader->ReadInt32();
    if (reader->GetDataVersion() >= 66) {
        keyName = reader->ReadString();
    } else {
        // The old list of key codes: read past it, the name keeps its default.
        const int32_t count = reader->ReadCount(4);
        // The list has to be read to its end, because the base's fields follow directly after it.
        for (int32_t i = 0; i < count; ++i) {
            (void)reader->ReadInt32();
        }
    }
    qzTrigger::Load(reader);
}

void qzKeyTrigger::OnTriggerMessage(int32_t*) {
    // Arming is a flag, not a count: two pulses before the key still give one firing.
    if (IsEnabledFlag()) {
        armed = 1;
    }
}

void qzKeyTrigger::OnReset(uint8_t*) {
    armed = 0;
}

float qzKeyTrigger::ReplayTime() const {
    qzGameContext* context = GetGameContext();
    qzReplayRecording* recorder = context != nullptr ? context->ReplayRecorder() : nullptr;
    return recorder != nullptr ? recorder->Time() : 0.0f;
}

bool qzKeyTrigger::KeyTestHolds() const {
    qzInput* input = EngineInput();
    // With "Any" the mode plays no part. When nothing went down, the name still goes on to the
    // binding lookup below.
    if (input != nullptr && keyName.EqualsNoCase(u"Any") && AnyKeyPressed(*input)) {
        return true;
    }
    const qzKeyControl* binding = FindBinding(keyName);
    if (binding == nullptr) {
        return false;
    }
    switch (mode) {
        case kPressed:
            return binding->WasPressed();
        case kReleased:
            return binding->WasReleased();
        default:
            return binding->IsActive();
    }
}

void qzKeyTrigger::OnUserInput(float*) {
    qzGameContext* context = GetGameContext();
    if (context == nullptr || context->IsReplayPlaying() || context->HasGhostFile() || armed == 0) {
        return;
    }
    if (!KeyTestHolds()) {
        return;
    }
    RegisterKeyTriggerFireName();
    SendFire(ReplayTime());
}

void qzKeyTrigger::SendFire(float replayTime) {
    SendMessageTo(this, qzMessages::qzKeyTriggerFire, &replayTime);
}

// `armed` is not tested here, so a firing that arrives as a message runs even if no pulse armed
// this trigger.
void qzKeyTrigger::OnKeyTriggerFire(float* replayTime) {
    const float time = *replayTime;
    FireTargets(0);
    // Cleared after the targets, so a pulse that comes back to this trigger during `FireTargets`
    // does not leave it armed.
    armed = 0;
    qzGameContext* context = GetGameContext();
    if (context == nullptr) {
        return;
    }
    if (qzGameNetHost* host = context->GetServerManager()) {
        host->Send(GetEntityId(), qzMessages::qzKeyTriggerFire.Id(), &time,
                   static_cast<int32_t>(sizeof(time)), 0);
    }
    if (qzReplayRecording* recorder = context->ReplayRecorder()) {
        recorder->RecordEventAt(time, GetEntityId(), qzMessages::qzKeyTriggerFire.Id(), &time,
                                static_cast<int32_t>(sizeof(time)), 0);
    }
}
