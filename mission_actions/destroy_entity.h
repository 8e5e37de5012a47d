// `qzDestroyEntity`: the mission action that removes the entities other mission objects stand
// for. Its normal links are not fired: they are the objects asked (`qzGetTriggerTarget`), and
// every entity their answers name is destroyed through the entity manager (after the delivery
// under way, while the manager is busy).
//
//     auto* clear = new qzDestroyEntity;
//     clear->Targets() = {carSpawner->GetEntityId()};   // removes every car the spawner made
//
// A disabled action does nothing. On a network host the pulse is first mirrored to the clients,
// whose copies remove their own entities. One query record serves the whole pulse, so an entity
// named twice (two objects standing for it, or an object that appends to earlier answers) is
// removed once; ids whose entity is gone are passed over.
//
// Record: the base fields alone. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>

class qzDestroyEntity : public qzTrigger {
    QZ_CLASS(qzDestroyEntity, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage))
public:
    void OnTriggerMessage(int32_t* sender);
};
