// The combat driver action: `qzCreateAIDriver` gives the cars other mission objects stand for a
// computer driver (vehicles/drivers/ai_driver.h) that hunts the entities of its subjects:
//
//     auto* action = new qzCreateAIDriver;
//     action->targetList = {pursuerSpawnerId};   // whose cars get drivers (the last car each)
//     action->subjectList = {playerSpawnerId};   // what those drivers hunt
//     action->maxVelocity = 1500.0f;
//     pulse it -> each car: a new combat driver (its old driver goes), horn, lights, priority
//
// Each source of the target list (the sender alone when the list is empty) is asked for its
// entities (`qzGetTriggerTarget`); the last one it answers is its car. The action stands for
// the cars it gave drivers to that still exist (`qzGetTriggerTarget` replaces the list). After
// the last source it fires its targets. On a network client it records the first car and
// stops: the host's drivers drive.
//
// Record (own fields first, then the base's): target list (one reference up to data version 4),
// weapon level, spawn near target, spawn rockets, horn, follow path, first path node; from data
// version 3 respawn near target, lights, non-aggressive, max velocity, max acceleration; the
// subject list; from 7 allow weapon control and allow boost control; from 20 crush traffic;
// from 8 the driver mesh; from 11 the priority. Save writes the newest layout.
//
// Follow path gives the car a road-following traffic driver instead, beside whatever driver it
// has (its lights and special stay as they are). Traffic drivers live in a folder above this
// one, so the action makes them through a maker that folder's registration installs
// (`SetFollowPathDriverMaker`); the mission actions' registration does.
//
// Decisions:
// - Without a maker installed, or where the maker finds no road, a follow-path pulse says so
//   once on the console and the car keeps its driver. Driver meshes are not built yet: the
//   action says so once.
// - Weapon level, spawn near target, spawn rockets, the first path node and non-aggressive are
//   kept and written back; nothing reads them here.
//
// `InstallAITargetLister` lets the combat drivers ask mission objects what they stand for; the
// program's start-up calls it.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "model/physics/physics_messages.h"

#include <cstdint>
#include <vector>

class qzCar;
class qzLevelMLP;

class qzCreateAIDriver : public qzTrigger {
    QZ_CLASS(qzCreateAIDriver, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzCollisionCull, OnCollisionCull),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnCollisionCull(qzCollisionInfo* info);

    std::vector<int32_t> takenCars;  // not saved
    std::vector<int32_t> targetList;
    std::vector<int32_t> subjectList;
    uint8_t followPath = 0;
    qzSharedString firstPathNode;
    int32_t weaponLevel = 0;
    uint8_t spawnNearTarget = 0;
    uint8_t respawnNearTarget = 0;
    uint8_t spawnRockets = 0;
    uint8_t hornOn = 0;
    uint8_t lightsOn = 0;
    uint8_t nonAggressive = 0;
    uint8_t allowWeaponControl = 1;
    uint8_t allowBoostControl = 1;
    uint8_t crushTraffic = 0;
    float maxVelocity = 1.0e6f;
    float maxAcceleration = 1.0f;
    qzSharedString driver;
    float priority = 0.5f;
};

// Lets the combat drivers ask mission objects for the entities they stand for.
void InstallAITargetLister();

// Gives the car (an entity of the level's manager) a road-following driver that starts at the
// road node nearest to it; false when none could be made. Null uninstalls.
using qzFollowPathDriverMaker = bool (*)(qzLevelMLP* level, qzCar& car);
void SetFollowPathDriverMaker(qzFollowPathDriverMaker maker);
