/*
 * Counts a delay down and formats its progress as text. OnTriggerMessage loads `remaining`,
 * OnUpdate subtracts the frame time and fires, and a `remaining` of 0 is the sole mark of an idle
 * timer. OnTriggerText derives its figures from the same two floats, so elapsed time is not stored
 * anywhere.
 */
#include "mission/objects/time_trigger.h"

#include "scene/frame_messages.h"

qzSharedString FormatMinutesSeconds(float seconds) {
    float x = seconds;
    // Negated so that a NaN, which fails each comparison, also lands here.
    if (!(x >= 0.0f)) {
        x = 0.0f;
    }
    // Clamped so that an absurd time cannot overflow the conversion.
    const float minutesFloat = x * 0.016666668f;
    const int32_t minutes =
        minutesFloat < 2147483520.0f ? static_cast<int32_t>(minutesFloat) : 2147483520;
    const float rest = x - static_cast<float>(minutes) * 60.0f;
    // Rounding in the product can lift the minute count early and leave `rest` below zero; such a
    // case shows 0 seconds. 65.0 gives 1 minute, rest 5, "1:05".
    const int32_t wholeSeconds = rest > 0.0f ? static_cast<int32_t>(rest) : 0;
    qzSharedString text;
    text.Format(wholeSeconds < 10 ? u"%d:0%d" : u"%d:%d", minutes, wholeSeconds);
    return text;
}

void qzTimeTrigger::Save(qzSerializeSave* writer) {
    writer->WriteFloat(duration);
    qzTrigger::Save(writer);
}

void qzTimeTrigger::Load(qzSerializeLoad* reader) {
    duration = reader->ReadFloat();
    qzTrigger::Load(reader);
}

void qzTimeTrigger::OnReset(uint8_t*) {
    remaining = 0.0f;
}

void qzTimeTrigger::OnUpdate(float* elapsed) {
    if (!(remaining > 0.0f)) {
        return;
    }
    remaining -= *elapsed;
    if (remaining <= 0.0f) {
        // Cleared before firing, so a pulse that comes back from a target keeps its new countdown.
        remaining = 0.0f;
        FireTargets(0);
    }
}

void qzTimeTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    // The floor keeps a zero duration above the idle mark, or OnUpdate would return without
    // firing.
    remaining = duration < 1e-9f ? 1e-9f : duration;
}

void qzTimeTrigger::OnTriggerText(qzTriggerTextRequest* request) {
    const float elapsed = duration - remaining;
    if (duration <= 60.0f) {
        switch (request->kind) {
            case 0:
                request->text.Format(u"%.1f", static_cast<double>(elapsed));
                break;
            case 1:
                request->text.Format(u"%.1f", static_cast<double>(remaining));
                break;
            case 2:
                request->text.Format(u"%.1f/%.1f", static_cast<double>(elapsed),
                                     static_cast<double>(duration));
                break;
            default:
                break;
        }
        return;
    }
    switch (request->kind) {
        case 0:
            request->text = FormatMinutesSeconds(elapsed);
            break;
        case 1:
            request->text = FormatMinutesSeconds(remaining);
            break;
        case 2: {
            const qzSharedString a = FormatMinutesSeconds(elapsed);
            const qzSharedString b = FormatMinutesSeconds(duration);
            request->text.Format(u"%ls/%ls", a.CStr(), b.CStr());
            break;
        }
        default:
            break;
    }
}
