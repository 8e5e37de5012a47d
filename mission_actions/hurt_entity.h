// `qzHurtEntity`: the mission action that damages the entities other mission objects stand for.
//
// On a pulse it asks its attacker link (`qzGetTriggerTarget`) for the source and names the last
// entity of the answer as the attacker (0 without one), builds one damage record (its kind and
// amount, forced), and sends that record to every entity each subject object stands for, in
// order; with no subjects, the object that pulsed it is the one asked. A car takes forced damage
// even while it ignores other hits, so a mission can always hurt it. Then it fires its targets.
//
//     auto* hazard = new qzHurtEntity;
//     hazard->kind = kDamageKindHit;          // 3, scaled in full on cars
//     hazard->amount = 30.0f;
//     enterEvent->Targets() = {hazard->GetEntityId()};   // hurts the car that came in
//
// A disabled action does nothing; the action is not mirrored to network clients (each machine
// runs its own). Entities that are gone, objects that do not answer the query and receivers
// that take no damage are passed over.
//
// Record (own fields first, then the base fields): subject list (count and references), the
// attacker (a reference), kind (int32), amount (float). Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

// The damage kinds the mission editor offers (the weapons send kinds of their own).
inline constexpr int32_t kDamageKindFire = 0;
inline constexpr int32_t kDamageKindBullet = 2;
inline constexpr int32_t kDamageKindHit = 3;

class qzHurtEntity : public qzTrigger {
    QZ_CLASS(qzHurtEntity, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> subjects;  // whose entities are hurt
    int32_t attacker = 0;           // whose last entity is named as the source
    int32_t kind = 1;
    float amount = 0.0f;
};
