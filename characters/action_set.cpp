/*
 * Decides when a character's action events fire and starts the reading of its action file. Each
 * frame an event of an active state walks its key sequence, resuming at `keyIndex` and measuring
 * gaps with `keyTimer`, and a finished walk goes through the owning state to the character. Sound
 * cues instead compare an animation's play position with the one seen the frame before. Events,
 * states and the character point at one another, so the destructors here undo those links.
 */
#include "characters/action_set.h"

#include "audio/audio.h"
#include "characters/character.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "vehicles/types/file_bytes.h"

#include <algorithm>

// ---- events

qzAnimationEvent::~qzAnimationEvent() {
    // Null once the character itself deletes the event, which keeps `ForgetEvent` from editing
    // lists that are being emptied.
    if (character != nullptr) {
        character->ForgetEvent(this);
    }
}

void qzAnimationEvent::Fire() {
    if (owningState != nullptr && owningState->active && owningState->owner != nullptr) {
        owningState->owner->OnActionEvent(this);
    }
}

void qzAnimationEvent::OnUserInput(float*) {
    // The test moves `keyIndex` and `keyTimer`, so it stays behind the active check: an inactive
    // state's sequence keeps its place.
    if (owningState != nullptr && owningState->active && TestKeySequence(keyIndex)) {
        Fire();
    }
}

bool qzAnimationEvent::TestKey(const qzSharedString& keyControl, int32_t keyState) {
    qzInput* input = EngineInput();
    if (input == nullptr) {
        return false;
    }
    qzVariable& deviceVariable = g_Variables.Get(u"InputDevice");
    const qzSharedString device = deviceVariable.IsDefined() ? deviceVariable.Text() : u"";
    // -1 marks a binding without a key code. With device "Pad" and control "Punch" the loop looks
    // up Pad_Punch_0 and Pad_Punch_1.
    int32_t codes[2] = {-1, -1};
    for (int32_t i = 0; i < 2; ++i) {
        const qzSharedString binding =
            FormatString(u"%ls_%ls_%d", device.CStr(), keyControl.CStr(), i);
        qzVariable& variable = g_Variables.Get(binding);
        if (variable.IsDefined()) {
            FindKeyCode(*input, variable.Text(), codes[i]);
        }
    }
    auto any = [&](auto test) {
        return (codes[0] >= 0 && test(codes[0])) || (codes[1] >= 0 && test(codes[1]));
    };
    switch (keyState) {
        case qzActionKey::Down:
            return any([&](int32_t code) { return input->WasPressed(code); });
        case qzActionKey::Pressed:
            return any([&](int32_t code) { return input->IsDown(code); });
        case qzActionKey::Up:
            return any([&](int32_t code) { return input->WasReleased(code); });
        case qzActionKey::NotPressed:
            // Also true when neither binding has a code, since nothing then counts as down.
            return !any([&](int32_t code) { return input->IsDown(code); });
        default:
            return false;
    }
}

// And tests the next key in the same call, Next stores the position for a later frame, and Or
// finishes on its own match or else tries the following key at once.
bool qzAnimationEvent::TestKeySequence(int32_t index) {
    const int32_t count = static_cast<int32_t>(keySequence.size());
    int32_t i = index;
    while (true) {
        if (i == 0) {
            keyTimer = 0.0f;
        }
        if (count == 0 || i < 0 || i >= count) {
            keyIndex = 0;
            return false;
        }
        const qzActionKey& key = keySequence[static_cast<size_t>(i)];
        // A limit of 0.5 already fails at a timer of exactly 0.5. The first key cannot run out,
        // its timer having just been set to 0.
        if (key.maxElapsedTime > 0.0f && key.maxElapsedTime <= keyTimer) {
            keyIndex = 0;
            return false;
        }
        const bool last = i == count - 1;
        if (TestKey(key.keyControl, key.keyState)) {
            if (last) {
                keyIndex = 0;
                return true;
            }
            keyTimer = 0.0f;
            keyIndex = i + 1;
            if (key.op == qzActionKey::And) {
                ++i;
                continue;
            }
            if (key.op == qzActionKey::Next) {
                return false;
            }
            keyIndex = 0;  // Or
            return true;
        }
        // Keys joined by And must match in one frame, so a miss restarts the attempt; after Next
        // the position is kept.
        if (i > 0 && keySequence[static_cast<size_t>(i - 1)].op == qzActionKey::And) {
            keyIndex = 0;
        }
        if (key.op == qzActionKey::Or && !last) {
            keyIndex = 0;
            ++i;
            continue;
        }
        return false;
    }
}

void qzFrameEvent::Fire() {
    ++fired;
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundVolume(soundFile, 1.0f, nullptr);
    }
}

void qzFrameEvent::OnUpdate(float*) {
    if (owningState == nullptr || !owningState->active || play == nullptr) {
        return;
    }
    const float t = play->elapsed;
    const float f = frameTime;
    const float p = previousTime;
    // The second half covers a play that wrapped: with f 0.2, p 0.9 and t 0.3 the cue was passed.
    if ((t >= f && f > p) || (t >= f && p > f && p > t)) {
        Fire();
    }
    previousTime = t;
}

// ---- states

qzActionState::~qzActionState() {
    if (boundSkeleton != nullptr && animation != nullptr) {
        boundSkeleton->UnbindAnimation(animation.get());
    }
}

void qzActionState::AddEvent(qzAnimationEvent* event) {
    if (event == nullptr) {
        return;
    }
    events.push_back(event);
    if (event->targetState != nullptr) {
        event->targetState->incomingEvents.push_back(event);
    }
}

// ---- loading

bool LoadActionFile(qzCharacter* character, qzEntityManager*) {
    if (character == nullptr || character->type == nullptr) {
        return false;
    }
    const qzSharedString& typeName = character->type->name;
    const qzSharedString path = FormatString(u"Actions\\%ls.qzAction", typeName.CStr());
    std::vector<uint8_t> bytes;
    if (!ReadVehicleFile(path, bytes)) {
        ConsolePrintf(&g_Console, "Can not find qzAction-file: %ls", path.CStr());
        return false;
    }
    ReadActionText(character, typeName, reinterpret_cast<const char*>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    // Tells only that the file was found; a text that fails to parse also gives true.
    return true;
}
