/*
 * Keeps one id from the last notice taken while enabled and hands it to objects that ask.
 */
#include "mission_actions/near_event.h"

void qzNearEvent::Save(qzSerializeSave* writer) {
    writer->WriteInt32(referToTarget);
    qzTrigger::Save(writer);
}

void qzNearEvent::Load(qzSerializeLoad* reader) {
    referToTarget = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzNearEvent::OnVolumeNear(qzVolumeNearInfo* notice) {
    if (!IsEnabledFlag()) {
        return;
    }
    if (referToTarget == 1) {
        reportedId = notice->first;
    } else if (referToTarget == 0) {
        reportedId = notice->second;
    }
    // The id is stored first, so a target that asks back while being fired gets this notice's
    // entity.
    FireTargets(0);
}

void qzNearEvent::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    if (reportedId != 0) {
        record->ids.push_back(reportedId);
    }
}
