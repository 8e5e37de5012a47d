// The car spawner: `qzCreateCar`, the mission action that puts one car of a vehicle type into the
// level each time it is pulsed (while enabled), at its placement, with a starting velocity along
// its own axes, health, lights, horn, boost, target priority and a car set-up. It stands for the
// cars it made that still exist (`qzGetTriggerTarget` replaces the asker's list) and takes them
// with it when it is destroyed (a car's driver first, when it has one):
//
//     auto* spawner = new qzCreateCar;
//     spawner->carTypeName = u"Runner";
//     spawner->position = grid;              // and rotation, velocity, health...
//     manager->AddEntity(spawner);
//     pulse it -> one more car; its id at the end of spawner->cars; its targets fire
//
// The race player creation (mission/objects/rush_create_player.h) writes the vehicle type name
// and the dressing part of the set-up before it fires the spawner.
//
// Record (own fields first, then the base's): type name, position, rotation, velocity (always);
// health, maximum health, horn, lights (from data version 3); driver (from 8); priority (from 11);
// the set-up's dressing as raw bytes, never byte-swapped (26 to 58: the skin index alone; 59: 4,
// 132 and 16 bytes; 60: the same, then 32 bytes skipped in the set-up and the next 132 read;
// from 61: all 316); allow spot (from 28); boost (from 30). Save writes the newest layout.
//
// On a network host the spawner tells every client's copy the new car's id
// (`qzCreateCarMessage`), so the same car exists everywhere under one id; a client builds it
// with the raw health settings and fires nothing.
//
// Decisions:
// - Before the mission starts (`qzTriggerPreCache`), with a video device, the spawner gives the
//   level its car-shadow entity, one per entity manager (scene/car_shadow.h): the shadow boxes
//   with "LightingQuality" not 0, else the lighting-quality-0 companion and the footprint shadow
//   (one each).
// - The driver's static mesh belongs to a part not built yet (characters): the spawner keeps its
//   setting, and says once on the console when one would have been made. The animated driver figure
//   sits in every car with a driver seat whose spawner names a figure (or whose type forces one).
//   Cars have no allow-spot flag yet; the setting is kept and written back.
// - Without any vehicle type in the catalogue no car is built: each spawner says so once and
//   still fires its targets (a host sends nothing).
// - A `qzCreateCarMessage` whose car id is 0 or already taken builds nothing (said on the
//   console): an id from the network is never built over.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>
#include <vector>

class qzCar;

// The spawner's new car, to its copies on the clients (8 bytes).
struct qzCreateCarRecord {
    int32_t sender = 0;  // the object that pulsed the spawner; not used by the receiver
    int32_t carId = 0;
};
static_assert(sizeof(qzCreateCarRecord) == 8);

namespace qzMessages {
inline constexpr qzMessageKind<qzCreateCarRecord> qzCreateCarMessage{"qzCreateCarMessage"};
}

class qzCreateCar : public qzTrigger {
    QZ_CLASS(qzCreateCar, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzCreateCarMessage, OnCreateCarMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // A velocity setting is turned into the car's frame and scaled by this (3.6 km/h per unit,
    // backwards, since a car's forward is -z).
    static constexpr float kVelocityScale = -0.36f;

    qzCreateCar();

    // Destroys every car it made that still exists (its driver when it has one), then itself.
    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerPreCache(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnCreateCarMessage(qzCreateCarRecord* record);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnTriggerOrientation(qzTriggerOrientation* record);

    // The dressing part (the first 316 bytes) of the set-up, and back.
    void SetDressing(const uint8_t* bytes);
    void GetDressing(uint8_t* bytes) const;

    qzSharedString carTypeName;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 velocity;
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    uint8_t horn = 0;
    uint8_t lights = 0;
    qzSharedString driver;
    float priority = 0.5f;
    qzCarSetup setup;
    float boost = 1.0f;
    uint8_t allowSpot = 0;

    std::vector<int32_t> cars;

private:
    // Builds the car under the id with the health values; null without a vehicle type.
    qzCar* BuildCar(int32_t id, float carHealth, float carMaxHealth, bool scaleHealth);

    bool saidNoType_ = false;
};

// Enters the spawner's message names in the message-name map, once.
void RegisterCarSpawnerNames();

// What every car-making action sets on a new car: health and maximum health, target priority,
// its special switched on (horn) or off, and its headlights.
void ApplySpawnSettings(qzCar& car, float health, float maxHealth, float priority, uint8_t horn,
                        uint8_t lights);
