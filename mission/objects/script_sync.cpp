/*
 * Turns a pulse into a delayed firing. OnTriggerMessage copies `time` into `remaining`, and
 * OnUpdate subtracts the frame time until it runs out and fires the targets. The record holds
 * `time` alone, so a countdown under way is not saved.
 */
#include "mission/objects/script_sync.h"

#include "foundation/console.h"

namespace {

void SayOnce(bool& said, const char* line) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s", line);
    }
}

}  // namespace

void qzScriptSync::Save(qzSerializeSave* writer) {
    writer->WriteFloat(time);
    qzTrigger::Save(writer);
}

void qzScriptSync::Load(qzSerializeLoad* reader) {
    time = reader->ReadFloat();
    qzTrigger::Load(reader);
}

void qzScriptSync::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzGameContext* context = GetGameContext();
    if (context != nullptr && context->GetServerManager() != nullptr) {
        static bool said = false;
        SayOnce(said,
                "qzScriptSync: the server's list of clients to wait for is not "
                "available yet; the countdown alone decides");
    }
    if (context != nullptr && context->GetClientManager() != nullptr) {
        static bool said = false;
        SayOnce(said, "qzScriptSync: a client's reply to the server is not available yet");
    }
    ReplicateToClients(GetEntityId(), sender != nullptr ? *sender : 0);
    // The floor keeps `remaining` above zero, because OnUpdate takes zero as idle and would not
    // fire; a negative time is raised too.
    remaining = time < kShortest ? kShortest : time;
}

void qzScriptSync::OnUpdate(float* dt) {
    if (remaining <= 0.0f) {
        return;
    }
    remaining -= *dt;
    if (remaining <= 0.0f) {
        // Zeroed before firing, so a target that pulses this object in turn starts a countdown
        // that is not wiped afterwards.
        remaining = 0.0f;
        FireTargets(0);
    }
}
