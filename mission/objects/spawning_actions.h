// The spawning actions: `qzCreateEntityBase` specialised for helicopters (`qzCreateChopper`),
// ships (`qzCreateShip`), airplanes (`qzCreateAirplane`) and characters (`qzCreateCharacter`).
// Each pulse, enabled or not, spawns one entity from the action's spawn data, keeps its id and
// fires the targets (not mirrored to clients); the action stands for the entities it spawned
// that still exist (`qzGetTriggerTarget` replaces the list) and destroys them when it is
// destroyed. A precache builds one entity in advance outside every manager; a preview draws
// nothing, as the types' preview hooks do.
//
// The helicopter, ship, airplane and character entities belong to folders above this one. Each
// such folder installs a maker for its kind at start-up (`SetSpawnedEntityMaker`); a kind
// without a maker spawns nothing, says once per class which entity is missing, and still fires
// the targets so that the mission goes on. The records are complete, so scripts keep their
// spawn data whichever makers are installed:
//
//     class qzChopperMaker : public qzSpawnedEntityMaker {
//         qzEntity* MakeChopper(const qzChopperSpawnData& d, qzLevelMLP* owner,
//                               qzEntityManager*) override {...}
//     };
//     SetSpawnedEntityMaker(qzSpawnKind::kChopper, &maker);  // in the folder's Register...()
//
// Records (own fields first, then the base fields; a field outside the file's data version keeps
// what it held, 0 in a fresh record):
// chopper: type name, first value, health, maximum health, position, rotation, ammunition 1-3
// (up to 59 and from 65), last value (51 to 59 and from 65); ship and airplane: type name,
// health, maximum health, position, rotation; character: type name, health, maximum health,
// position, rotation, first value and second name (up to 59 and from 65), angles and scale and
// allow offsets (from 75; older files: 0, 0, 0, scale 1 and 0). Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <vector>

struct qzChopperSpawnData {
    qzSharedString typeName;
    uint32_t firstValue = 0;
    float health = 0.0f;
    float maxHealth = 0.0f;
    int32_t ammo[3] = {0, 0, 0};
    uint32_t lastValue = 0;
    qzVector3 position;
    qzQuaternion rotation;
};

struct qzVehicleSpawnData {
    qzSharedString typeName;
    float health = 0.0f;
    float maxHealth = 0.0f;
    qzVector3 position;
    qzQuaternion rotation;
};

struct qzCharacterSpawnData {
    qzSharedString typeName;
    uint32_t firstValue = 0;
    float health = 0.0f;
    float maxHealth = 0.0f;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 angles;
    float scale = 1.0f;
    uint8_t allowOffsets = 0;
    qzSharedString secondName;
};

class qzEntityManager;

enum class qzSpawnKind : int32_t { kChopper, kShip, kAirplane, kCharacter };

// Builds the entity of a spawning action. Each call returns a new entity, not yet in any entity
// manager, or null when it cannot be built (the maker says why). The manager is the spawning
// action's (null for a precache made outside every manager): the entity is added to it by the
// action, not by the maker. The helicopter is built from the action's owner, the level runtime
// (null: none), which gives it the physics world and the players.
class qzSpawnedEntityMaker {
public:
    virtual ~qzSpawnedEntityMaker() = default;
    virtual qzEntity* MakeChopper(const qzChopperSpawnData&, qzLevelMLP*, qzEntityManager*) {
        return nullptr;
    }
    virtual qzEntity* MakeShip(const qzVehicleSpawnData&, qzLevelMLP*, qzEntityManager*) {
        return nullptr;
    }
    virtual qzEntity* MakeAirplane(const qzVehicleSpawnData&, qzLevelMLP*, qzEntityManager*) {
        return nullptr;
    }
    virtual qzEntity* MakeCharacter(const qzCharacterSpawnData&, qzLevelMLP*, qzEntityManager*) {
        return nullptr;
    }
};

// The maker of one kind (null: none installed). Not owned; it must outlive the missions.
void SetSpawnedEntityMaker(qzSpawnKind kind, qzSpawnedEntityMaker* maker);
qzSpawnedEntityMaker* SpawnedEntityMaker(qzSpawnKind kind);

class qzCreateEntityBase : public qzTrigger {
    QZ_CLASS(qzCreateEntityBase, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    ~qzCreateEntityBase() override;

    // Destroys every spawned entity that still exists, then itself.
    void Destroy() override;
    void Save(qzSerializeSave*) override {}
    void Load(qzSerializeLoad*) override {}
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnTriggerPreCache(uint8_t* unused);
    void OnTriggerRender(qzTriggerRenderRequest*) {}

    std::vector<int32_t> spawned;

protected:
    // The new entity of the kind, or null (and one console line) while its class is missing.
    virtual qzEntity* Build() { return nullptr; }

private:
    qzEntity* precached_ = nullptr;  // owned, in no manager
};

class qzCreateChopper : public qzCreateEntityBase {
    QZ_CLASS(qzCreateChopper, qzCreateEntityBase)
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    qzChopperSpawnData data;

protected:
    qzEntity* Build() override;
};

class qzCreateShip : public qzCreateEntityBase {
    QZ_CLASS(qzCreateShip, qzCreateEntityBase)
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    qzVehicleSpawnData data;

protected:
    qzEntity* Build() override;
};

class qzCreateAirplane : public qzCreateEntityBase {
    QZ_CLASS(qzCreateAirplane, qzCreateEntityBase)
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    qzVehicleSpawnData data;

protected:
    qzEntity* Build() override;
};

class qzCreateCharacter : public qzCreateEntityBase {
    QZ_CLASS(qzCreateCharacter, qzCreateEntityBase)
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    qzCharacterSpawnData data;

protected:
    qzEntity* Build() override;
};
