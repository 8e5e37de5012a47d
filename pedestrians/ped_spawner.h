// The pedestrian spawner: `qzCreatePed`, the mission object that puts one scripted pedestrian
// (pedestrians/pedestrian.h) of a named type at its place each time it is pulsed (while
// enabled), hands it its mode, animation, health and the target of a linked mission object,
// and stands for the pedestrians it made (`qzGetTriggerTarget` lists those that still exist):
//
//     auto* spawner = new qzCreatePed;        // a mission object, read from the mission script
//     spawner->typeName = u"Walker";
//     spawner->position = kerb;               // and rotation, mode, health, target...
//     pulse it -> one more pedestrian; its id at the end of spawner->peds; its targets fire
//
// Before the mission starts (`qzTriggerPreCache`) it (re)loads every pedestrian type. A pulse
// sends `qzCreatePedMessage` to itself and, on a network host, to the spawner's copy on every
// client, so each machine builds the pedestrian; each builds it under a local id of its own
// (the id in the record is not used), since pedestrians only stand and look and nothing
// addresses one across the network.
//
// Record (own fields first, then the base's): type name (string), position, rotation, mode
// (int32), animation (string: a file of the type's folder), health, maximum health (floats), the
// target object (reference), priority (float, from data version 12; 0.35 before).
//
// Decisions:
// - With no pedestrian type loaded (no "Pedestrians" folder) nothing is built: the spawner says
//   so once and still fires its targets.
// - The script animation is loaded once, from the folder of the type found at the first
//   pedestrian, and kept for the later ones; every pedestrian that binds it shares it, so it
//   lives as long as the last of them or the spawner.
// - The editor's preview of the spawn point (`qzTriggerRender`) is not drawn: there is no
//   mission editor to show it yet.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "model/animation/animation.h"

#include <cstdint>
#include <memory>
#include <vector>

// The spawner's pulse, to itself and its copies on the clients (8 bytes).
struct qzCreatePedRecord {
    int32_t sender = 0;    // the object that pulsed the spawner; not used by the receiver
    int32_t entityId = 0;  // drawn on the sending machine; not used by the receiver
};
static_assert(sizeof(qzCreatePedRecord) == 8);

namespace qzMessages {
inline constexpr qzMessageKind<qzCreatePedRecord> qzCreatePedMessage{"qzCreatePedMessage"};
}

class qzCreatePed : public qzTrigger {
    QZ_CLASS(qzCreatePed, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzCreatePedMessage, OnCreatePedMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    qzCreatePed();

    // Destroys every pedestrian it made that still exists, then itself.
    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerPreCache(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnCreatePedMessage(qzCreatePedRecord* record);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnTriggerOrientation(qzTriggerOrientation* record);

    qzSharedString typeName;
    qzVector3 position;
    qzQuaternion rotation;
    int32_t mode = 0;
    qzSharedString animationName;
    float health = 25.0f;
    float maxHealth = 25.0f;
    int32_t targetObject = 0;
    float priority = 0.35f;

    std::vector<int32_t> peds;
    std::shared_ptr<qzAnimation> scriptAnimation;  // shared with the pedestrians that bind it

private:
    bool saidNoType_ = false;
};

// Registers the pedestrian spawner's class and the pedestrians' message names, and installs the
// maker of the missions' characters on foot (pedestrians/character_entity.h) (start-up).
void RegisterPedestrians();
