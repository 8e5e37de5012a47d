/*
 * One pulse becomes a series of damage messages: the attacker link is resolved once, each subject
 * is resolved to its entities, and the action's own targets fire after the last hit.
 */
#include "mission_actions/hurt_entity.h"

#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "world/objects/damage_messages.h"

void qzHurtEntity::Save(qzSerializeSave* writer) {
    SaveIdList(writer, subjects);
    writer->WriteReference(attacker);
    writer->WriteInt32(kind);
    writer->WriteFloat(amount);
    qzTrigger::Save(writer);
}

void qzHurtEntity::Load(qzSerializeLoad* reader) {
    subjects = LoadIdList(reader);
    // Cleared first, so an id held before the load does not linger.
    attacker = 0;
    reader->ReadReference(attacker);
    kind = reader->ReadInt32();
    amount = reader->ReadFloat();
    qzTrigger::Load(reader);
}

void qzHurtEntity::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    const std::vector<int32_t> sources = TriggerTargetsOf(manager, attacker);
    // Copies: a receiver may change the lists while it is hurt.
    const std::vector<int32_t> victims =
        subjects.empty() ? std::vector<int32_t>{*sender} : subjects;
    qzDamageMessageInfo damage;
    // If the link answers {12, 15}, then 15 is named as the attacker.
    damage.attacker = sources.empty() ? 0 : sources.back();
    damage.geometry = nullptr;
    damage.amount = amount;
    damage.kind = kind;
    damage.forced = 1;
    // Entities are not merged across subjects: one that two subjects stand for is hurt twice, so
    // an amount of 30 reaches it as two hits of 30.
    for (int32_t victim : victims) {
        for (int32_t entity : TriggerTargetsOf(manager, victim)) {
            // Each receiver gets the record as built: one may not pass its changes to the next.
            qzDamageMessageInfo copy = damage;
            SendDamageMessage(manager, entity, &copy, 0);
        }
    }
    FireTargets(0);
}
