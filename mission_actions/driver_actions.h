// The driver actions beside the combat driver action (mission/objects/create_ai_driver.h):
// `qzCreateHumanDriver` puts the local player at the wheel of a car other mission objects stand
// for, `qzDestroyAIDriver` takes the drivers (and, unless told to keep them, the cars) of the
// objects on its normal target list away again.
//
//     auto* human = new qzCreateHumanDriver;
//     human->targetList = {spawnerA, spawnerB};  // the first that answers with a living car wins
//     auto* stop = new qzDestroyAIDriver;
//     stop->keepCar = 1;
//     stop->Targets() = {hunt->GetEntityId()};    // asked, not fired: its cars lose their drivers
//
// As everywhere in the mission graph, the car of an object is the last id it answers
// (`qzGetTriggerTarget`). The human driver action stands for player 0's entity and removes the
// driver it made on `qzTriggerReset`; with no car anywhere it makes no driver but still fires
// its targets. The driver removal mirrors its pulse to the clients of a hosted game and fires
// nothing.
//
// `MakeRoadFollowingDriver` is the maker the combat driver action uses for its follow-path
// choice: a traffic driver (traffic/traffic_driver.h) that starts at the traffic road node
// nearest to the car, heading for that node's first link, with seed 0. The car's own driver,
// special and lights are left as they are. The mission actions' registration installs it.
//
// Records (own fields first, then the base's): the human driver action writes its target list
// (files up to data version 8 hold references instead: one at version 1, two at 2 to 8, each
// kept even when null); the driver removal writes its keep-car byte.
//
// Decisions:
// - An answered entity that is not a car is passed over by the driver removal: it has no
//   driver to take, and the action removes only cars.
// - One pulse of the driver removal handles each car once, however many objects name it.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class qzCar;
class qzLevelMLP;

class qzCreateHumanDriver : public qzTrigger {
    QZ_CLASS(qzCreateHumanDriver, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnReset(uint8_t*);
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);

    int32_t createdDriver = 0;  // not saved
    std::vector<int32_t> targetList;
};

class qzDestroyAIDriver : public qzTrigger {
    QZ_CLASS(qzDestroyAIDriver, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    uint8_t keepCar = 0;
};

// A traffic driver for the car from the road node nearest to it; false (and no driver) when the
// level has no traffic road or the nearest node leads nowhere.
bool MakeRoadFollowingDriver(qzLevelMLP* level, qzCar& car);
