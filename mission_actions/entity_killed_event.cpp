/*
 * A pulse makes the event a listener of its sender, or of the entities that sender stands for, and
 * each later kill report updates `watched` and `reportedId` before the targets fire, so a target
 * that then asks for the entity gets the new one.
 */
#include "mission_actions/entity_killed_event.h"

void qzEntityKilledEvent::Save(qzSerializeSave* writer) {
    writer->WriteInt32(referToKiller);
    writer->WriteInt32(checkAll);
    qzTrigger::Save(writer);
}

void qzEntityKilledEvent::Load(qzSerializeLoad* reader) {
    referToKiller = reader->ReadInt32();
    checkAll = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzEntityKilledEvent::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    const int32_t senderId = *sender;
    int32_t self = GetEntityId();
    RegisterDamageMessageNames();
    if (DispatchToId(manager, senderId, qzMessages::qzAddEntityListener.Id(), &self,
                     sizeof(self)) != 0) {
        // A non-zero answer means the sender took the registration itself, so its own targets are
        // not asked.
        watched.push_back(senderId);
        return;
    }
    for (int32_t id : TriggerTargetsOf(manager, senderId)) {
        watched.push_back(id);
        self = GetEntityId();
        DispatchToId(manager, id, qzMessages::qzAddEntityListener.Id(), &self, sizeof(self));
    }
}

void qzEntityKilledEvent::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    if (reportedId != 0) {
        record->ids.push_back(reportedId);
    }
}

void qzEntityKilledEvent::OnEntityKilled(qzEntityKilledInfo* kill) {
    if (!IsEnabledFlag()) {
        return;
    }
    // Removal must come before the empty test: with check all 1 and {7, 9} watched, killing 7
    // leaves {9} and stays quiet, and killing 9 fires.
    RemoveFirstId(watched, kill->victim);
    if (referToKiller == 0) {
        reportedId = kill->victim;
    } else if (referToKiller == 1) {
        reportedId = kill->attacker;
    }
    if (checkAll == 0 || (checkAll == 1 && watched.empty())) {
        FireTargets(0);
    }
}
