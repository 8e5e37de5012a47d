/*
 * Saves and loads a text message's settings, and relays pulses for it and for the bars, which also
 * keep a flag that a pulse sets and a reset clears.
 */
#include "mission_actions/text_message.h"

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"

void qzCreateTextMessage::Save(qzSerializeSave* writer) {
    writer->WriteString(iconName);
    writer->WriteInt32(key);
    writer->WriteByte(absolute);
    qzTrigger::Save(writer);
}

void qzCreateTextMessage::Load(qzSerializeLoad* reader) {
    iconName = reader->ReadString();
    key = reader->ReadInt32();
    absolute = reader->ReadByte();
    qzTrigger::Load(reader);
}

void qzCreateTextMessage::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    FireTargetsAs(*sender, 0);
}

void qzCutSceneBars::OnReset(uint8_t*) {
    shown = 0;
}

void qzCutSceneBars::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    // Set before firing, so a target that looks at the flag already finds it 1.
    shown = 1;
    FireTargets(0);
}
