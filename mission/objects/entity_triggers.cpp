/*
 * Turns a pulse from another mission object into messages to entities. The respawn, remove and
 * hide handlers share one path: `ActedOn` picks the linked objects or the sender,
 * `TriggerTargetsOf` resolves each to entity ids, `SendTo` delivers the message, and the targets
 * are then fired as the sender. The damage trigger works in two stages instead: a pulse signs it
 * up as a listener, and a later damage event may fire it.
 */
#include "mission/objects/entity_triggers.h"

#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "platform/text/random.h"

namespace {

// The target links, or the sender alone when there are none; a copy, so that handlers that
// change the lists do not disturb the walk.
std::vector<int32_t> ActedOn(const std::vector<int32_t>& links, int32_t sender) {
    return links.empty() ? std::vector<int32_t>{sender} : links;
}

int32_t SendTo(qzEntityManager* manager, int32_t id, int32_t messageId, void* payload,
               int32_t size) {
    RegisterTriggerPayloadNames();
    return DispatchToId(manager, id, messageId, payload, size);
}

int32_t AskPlace(qzEntityManager* manager, int32_t id, qzCarPlacement& placement) {
    placement = qzCarPlacement{};
    return SendOrientation(manager, id, &placement, 0);
}

}  // namespace

void qzDamageTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(referToKiller);
    writer->WriteInt32(checkAll);
    writer->WriteFloat(threshold);
    qzTrigger::Save(writer);
}

// Reads in the order of `Save`; a field added to one must go at the same position in the other, or
// every later read shifts.
void qzDamageTrigger::Load(qzSerializeLoad* reader) {
    referToKiller = reader->ReadInt32();
    checkAll = reader->ReadInt32();
    threshold = reader->ReadFloat();
    qzTrigger::Load(reader);
}

void qzDamageTrigger::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    int32_t self = GetEntityId();
    const int32_t senderId = *sender;
    // A sender that accepts the listener is watched itself. A zero result means it did not take
    // the message, so the entities it stands for are signed up instead.
    if (SendTo(manager, senderId, qzMessages::qzAddEntityListener.Id(), &self, 4) != 0) {
        watched.push_back(senderId);
        return;
    }
    for (int32_t id : TriggerTargetsOf(manager, senderId)) {
        watched.push_back(id);
        self = GetEntityId();
        SendTo(manager, id, qzMessages::qzAddEntityListener.Id(), &self, 4);
    }
}

void qzDamageTrigger::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    if (referredEntity != 0) {
        record->ids.push_back(referredEntity);
    }
}

void qzDamageTrigger::OnEntityDamaged(qzEntityDamagedInfo* damage) {
    // With threshold 50, damage of 50 passes and 49 is ignored.
    if (!IsEnabledFlag() || threshold > damage->amount) {
        return;
    }
    RemoveFirstId(watched, damage->victim);
    // Set before firing, so that a target asking through `OnGetTriggerTarget` gets this event's
    // entity. Values other than 0 and 1 leave the previous one.
    if (referToKiller == 0) {
        referredEntity = damage->victim;
    } else if (referToKiller == 1) {
        referredEntity = damage->attacker;
    }
    // With check all 1 and 7 and 9 watched, damage to 7 leaves 9 and stays silent; damage to 9
    // empties the list and fires. Nothing refills the list here, so later damage fires too until a
    // pulse adds ids.
    if (checkAll == 0 || (checkAll == 1 && watched.empty())) {
        FireTargets(0);
    }
}

void qzRespawnEntity::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetLinks);
    SaveIdList(writer, subjectLinks);
    qzTrigger::Save(writer);
}

void qzRespawnEntity::Load(qzSerializeLoad* reader) {
    targetLinks = LoadIdList(reader);
    subjectLinks = LoadIdList(reader);
    qzTrigger::Load(reader);
}

void qzRespawnEntity::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    const int32_t senderId = *sender;
    const std::vector<int32_t> actedOn = ActedOn(targetLinks, senderId);
    std::vector<int32_t> places;
    const std::vector<int32_t> subjects = subjectLinks;
    for (int32_t subject : subjects) {
        qzCarPlacement placement;
        if (AskPlace(manager, subject, placement) != 0) {
            places.push_back(subject);
        } else {
            const std::vector<int32_t> ids = TriggerTargetsOf(manager, subject);
            places.insert(places.end(), ids.begin(), ids.end());
        }
    }
    if (places.empty()) {
        return;
    }
    for (int32_t object : actedOn) {
        for (int32_t entity : TriggerTargetsOf(manager, object)) {
            // Each entity draws separately, so two can get the same place. With 3 places, a draw
            // of 7 picks index 1; the early return above rules out a division by zero.
            const size_t k = static_cast<size_t>(qz::platform::Rand()) % places.size();
            qzCarPlacement placement;
            // If the drawn place does not answer, this entity gets no request and no second draw,
            // but the targets still fire.
            if (AskPlace(manager, places[k], placement) != 0) {
                qzRespawnRequest request =
                    MakeRespawnRequest(placement.position, placement.rotation, placement.velocity);
                SendTo(manager, entity, qzMessages::qzRespawnMessage.Id(), &request,
                       sizeof(request));
            }
        }
    }
    FireTargetsAs(senderId, 0);
}

void qzRemoveEntity::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetLinks);
    SaveIdList(writer, subjectLinks);
    qzTrigger::Save(writer);
}

void qzRemoveEntity::Load(qzSerializeLoad* reader) {
    targetLinks = LoadIdList(reader);
    subjectLinks = LoadIdList(reader);
    qzTrigger::Load(reader);
}

void qzRemoveEntity::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    const int32_t senderId = *sender;
    const std::vector<int32_t> subjects = subjectLinks;
    for (int32_t object : ActedOn(targetLinks, senderId)) {
        for (int32_t entity : TriggerTargetsOf(manager, object)) {
            // The subject receives the message and the entity is only its payload: 2 entities and
            // 3 subjects make 6 messages. With no subjects nothing is sent, yet the targets fire.
            for (int32_t subject : subjects) {
                int32_t payload = entity;
                SendTo(manager, subject, qzMessages::qzRemoveEntityMessage.Id(), &payload, 4);
            }
        }
    }
    FireTargetsAs(senderId, 0);
}

void qzHideEntity::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetLinks);
    writer->WriteByte(hide);
    qzTrigger::Save(writer);
}

void qzHideEntity::Load(qzSerializeLoad* reader) {
    targetLinks = LoadIdList(reader);
    hide = reader->ReadByte();
    qzTrigger::Load(reader);
}

void qzHideEntity::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    const int32_t senderId = *sender;
    for (int32_t object : ActedOn(targetLinks, senderId)) {
        for (int32_t entity : TriggerTargetsOf(manager, object)) {
            // A local copy for each send keeps a handler that writes to its payload from changing
            // the saved flag.
            uint8_t payload = hide;
            SendTo(manager, entity, qzMessages::qzHideEntityMessage.Id(), &payload, 1);
        }
    }
    FireTargetsAs(senderId, 0);
}
