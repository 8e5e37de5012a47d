// The network mission actions and the entity cache.
//
// - `qzMPCreateCar`, fired on the server (or in a local game) by the object that holds the
//   player list, builds one car per player at its start points (in order, or at random with
//   random locations; the list is used up and refilled), tells every client to build the same
//   cars under the same ids (`qzMPCreateCarMessage`), fires its targets, and every frame brings
//   a car that has been dead for more than 4 seconds back at full health at a start point. It
//   stands for the cars it made, and counts a score from `qzMPActionMessage` (0 adds, 1 takes).
// - `qzMPAction` reports a score, death, kill or end-of-game event about the last entity its
//   source stands for, to its receivers (or the object that fired it) on every machine: to a
//   receiver that handles the report, else to each entity the receiver stands for.
// - `qzEntityCache` collects the entities of the objects that fire it (duplicates kept), hands
//   them on through `qzGetTriggerTarget` (replacing the list), forgets one on
//   `qzRemoveEntityMessage` and all of them on a reset.
//
// Decisions:
// - Ids that arrive from the network (a client's `qzMPCreateCarMessage`: the holder, start
//   points and car ids) are only ever looked up in the entity manager, never trusted as objects;
//   a holder or start point that names no entity is ignored with a console line, and a car id
//   that is already taken (or 0) is not built over.
// - The player list is held by an entity implementing `qzPlayerListHolder`; the game session's
//   network games will provide it. Until the human driver exists every car gets a plain driver
//   that is given no car (said once on the console). The driver named by the object (or by the
//   variable "<type>_ForcedDriver") sits in each car as its figure when the type has a seat.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <vector>

// The object that fires `qzMPCreateCar` with its own id as the sender: its name and players.
class qzPlayerListHolder {
public:
    struct Player {
        int32_t networkId = 0;
        qzSharedString name;
        qzSharedString carType;
    };
    virtual ~qzPlayerListHolder() = default;
    virtual const qzSharedString& HolderName() const = 0;
    virtual const std::vector<Player>& Players() const = 0;
};

class qzMPAction : public qzTrigger {
    QZ_CLASS(qzMPAction, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Action { kAddScore, kDelScore, kAddDeath, kDelDeath, kAddKill, kDelKill, kEndGame };

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> receivers;
    int32_t source = 0;
    int32_t action = kAddScore;
    int32_t amount = 1;
};

class qzMPCreateCar : public qzTrigger {
    QZ_CLASS(qzMPCreateCar, qzTrigger, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzMPCreateCarMessage, OnMPCreateCarMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzMPActionMessage, OnMPActionMessage))
public:
    static constexpr float kRespawnAfter = 4.0f;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnUpdate(float* elapsed);
    void OnTriggerMessage(int32_t* sender);
    void OnMPCreateCarMessage(qzMPCreateCarRecord* record);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnMPActionMessage(qzMPActionRecord* record);

    std::vector<int32_t> cars;
    std::vector<int32_t> startPoints;
    uint8_t randomLocations = 0;
    qzVector3 velocity;
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    uint8_t horn = 0;
    uint8_t lights = 0;
    qzSharedString driver;
    float priority = 0.5f;
    qzSharedString holderName;
    int32_t score = 0;

private:
    // Builds player i's car at the start point (0: the origin) under the id (0: a new one);
    // the car's id, or 0 when none could be built.
    int32_t BuildCar(const qzPlayerListHolder::Player& player, int32_t startPoint, int32_t id);
    const qzPlayerListHolder* Holder(int32_t id);
};

class qzEntityCache : public qzTrigger {
    QZ_CLASS(qzEntityCache, qzTrigger, QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzRemoveEntityMessage, OnRemoveEntityMessage))
public:
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnRemoveEntityMessage(int32_t* entityId);

    std::vector<int32_t> cached;
};
