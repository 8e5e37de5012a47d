/*
 * Reads and writes the settings of two trigger actions and relays their pulses, each Load taking
 * the fields in the order its Save wrote them, with the base record last.
 */
#include "mission_actions/script_notes.h"

void qzScriptClean::Save(qzSerializeSave* writer) {
    writer->WriteByte(cleanWorld);
    writer->WriteByte(secondFlag);
    qzTrigger::Save(writer);
}

void qzScriptClean::Load(qzSerializeLoad* reader) {
    cleanWorld = reader->ReadByte();
    secondFlag = reader->ReadByte();
    qzTrigger::Load(reader);
}

void qzScriptClean::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    // Once the action is enabled the sender is read unconditionally, so the caller must pass a
    // valid pointer; a disabled action returns before touching it.
    ReplicateToClients(GetEntityId(), *sender);
    FireTargets(0);
}

void qzTextNote::Save(qzSerializeSave* writer) {
    writer->WriteString(text);
    qzTrigger::Save(writer);
}

void qzTextNote::Load(qzSerializeLoad* reader) {
    text = reader->ReadString();
    qzTrigger::Load(reader);
}

void qzTextNote::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    FireTargetsAs(*sender, 0);
}
