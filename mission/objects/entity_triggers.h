// The entity triggers: four mission objects that act on entities (cars, characters, aircraft,
// ships, world objects) rather than on other mission objects. They never store the entities:
// at run time they ask linked mission objects for the entities those stand for
// (`qzGetTriggerTarget`), so that a spawner answers with what it spawned and a damage trigger
// with the entity it last saw.
//
// - `qzDamageTrigger` registers as a damage listener with the object that pulses it (or with
//   each entity that object stands for), and fires when a watched entity takes damage of at
//   least its threshold: on every such damage, or, with check all set, once the watched list has
//   become empty. It then stands for the damaged entity (or the source, refer to killer 1).
// - `qzRespawnEntity` puts each entity of its target links back into play at a place (a subject
//   that answers "qzOrientation", or the entities a subject stands for) chosen at random by the
//   run-time generator; with no place at all it does nothing, not even fire.
// - `qzRemoveEntity` tells each subject (an entity cache, network_actions.h) to forget each
//   entity; `qzHideEntity` hides or shows each entity.
//
// The acted-on objects are the target links, or the one object that sent the pulse when there
// are none. None of the four tests its enabled byte on a pulse or mirrors it to clients; the
// damage trigger's enabled byte gates the damage events only. Afterwards each fires its targets
// on behalf of the sender.
//
// Records (own fields first, then the base fields): damage: refer to killer, check all,
// threshold; respawn and remove: target links, subject links; hide: target links, hide flag.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzDamageTrigger : public qzTrigger {
    QZ_CLASS(qzDamageTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzEntityDamaged, OnEntityDamaged),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnEntityDamaged(qzEntityDamagedInfo* damage);

    int32_t referredEntity = 0;
    std::vector<int32_t> watched;
    int32_t referToKiller = 0;
    int32_t checkAll = 0;
    float threshold = 0.0f;
};

class qzRespawnEntity : public qzTrigger {
    QZ_CLASS(qzRespawnEntity, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> targetLinks;
    std::vector<int32_t> subjectLinks;
};

class qzRemoveEntity : public qzTrigger {
    QZ_CLASS(qzRemoveEntity, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> targetLinks;
    std::vector<int32_t> subjectLinks;
};

class qzHideEntity : public qzTrigger {
    QZ_CLASS(qzHideEntity, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> targetLinks;
    uint8_t hide = 1;
};
