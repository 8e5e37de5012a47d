// The character and pedestrian actions. `qzModifyPed` changes scripted pedestrians
// (pedestrians/pedestrian.h) that other mission objects stand for, usually pedestrian spawners:
// on a pulse (while enabled) it asks each object of its target list for its entities, sends
// every scripted pedestrian among them a `qzPedScript` command carrying the fields it is set to
// send (mode, animation, health, maximum health) and the entity of its target link, sets their
// target priority when told to, and fires its targets. With an empty target list, or when the
// listed objects stand for no pedestrian, the object that pulsed it is asked instead.
//
//     auto* wave = new qzModifyPed;
//     wave->setAnimation = 1;
//     wave->animationName = u"Wave.QZA";           // a file of the pedestrian type's folder
//     wave->target = playerCarSpawner;             // they look at that spawner's last car
//     wave->targetList = {onlookerSpawner};
//     raceStart->Targets().push_back(wave->GetEntityId());
//
// It stands for the pedestrians it changed (`qzGetTriggerTarget` replaces the asker's list with
// those that still exist, in the order changed; a pedestrian changed twice is listed twice).
// The action is not mirrored to network clients: pedestrians are local to each machine.
//
// `qzCreateCharacterAI` and `qzModifyCharacter` are the editor's character actions: they carry
// no fields of their own and do nothing when pulsed; the game's mission reader has no creator
// for them, so a script holding one is not read.
//
// Record of `qzModifyPed` (own fields first, then the base's): set mode (byte), mode (int32),
// set animation (byte), animation name (string), set health (byte), health (float), set maximum
// health (byte), maximum health (float), the target (a reference), the target list (an id list),
// then from data version 12 set priority (byte) and priority (float); older files load set
// priority 0, so their pedestrians keep their own priority. The modified list is not saved.
//
// Decisions:
// - The animation is loaded once, from the folder of the first pedestrian's type, and shared:
//   each pedestrian bound to it holds it (once, however often it is commanded), so it lives as
//   long as the last of them or the action, whichever goes last.
// - Entities that are not scripted pedestrians (a car a linked spawner made) are passed over, and
//   so are pedestrians whose health is 0.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "model/animation/animation.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzModifyPed : public qzTrigger {
    QZ_CLASS(qzModifyPed, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The first data version whose files hold the priority.
    static constexpr int32_t kPriorityVersion = 12;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnTrigger(int32_t* sender);
    virtual void OnGetTriggerTarget(qzGetTriggerTarget* record);

    std::vector<int32_t> modified;           // not saved
    std::shared_ptr<qzAnimation> animation;  // loaded at the first pedestrian
    int32_t target = 0;                      // whose last entity the pedestrians watch
    std::vector<int32_t> targetList;         // whose pedestrians are changed
    uint8_t setMode = 0;
    int32_t mode = 0;
    uint8_t setAnimation = 0;
    qzSharedString animationName;
    uint8_t setHealth = 0;
    float health = 25.0f;
    uint8_t setMaxHealth = 0;
    float maxHealth = 25.0f;
    uint8_t setPriority = 0;
    float priority = 0.35f;

private:
    // Appends the ids of the scripted pedestrians among the entities the object stands for.
    void CollectPedestrians(int32_t object, std::vector<int32_t>& peds);
};

// The editor's character actions: nothing of their own, nothing when pulsed.
class qzCreateCharacterAI : public qzTrigger {
    QZ_CLASS(qzCreateCharacterAI, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    virtual void OnTrigger(int32_t*) {}
};

class qzModifyCharacter : public qzTrigger {
    QZ_CLASS(qzModifyCharacter, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    virtual void OnTrigger(int32_t*) {}
};
