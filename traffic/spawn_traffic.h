// The ambient traffic spawner: `qzSpawnTraffic`, the mission object that fills a level with
// traffic round the players: plain cars driven along the traffic network (the level's road
// network in slot 0) by traffic drivers (traffic/traffic_driver.h), and parked cars at the
// world's "PARKED" markers.
//
//     auto* traffic = new qzSpawnTraffic;   // a mission object, read from the mission script
//     traffic->count = 4;                   // "Count": the cars kept on the road
//     pulse it once -> from then on, every update, it keeps its cars on the road
//
// Before the game starts (`qzTriggerPreCache`) it builds everything it will ever show: a pool of
// ceil(Count x 1.5) cars of the vehicle types weighted by their traffic multipliers, and one car
// for each "PARKED" marker weighted by the parked multipliers, each with a skin. Once pulsed it
// takes, every update, at most one car out of the pool onto a free road node that no player can
// see (the traffic border of the player's visibility node, which the visibility tools compute),
// and puts back at most one car that no player has seen for five seconds. A parked car appears
// when the first player's car comes within "Spawn Out" of its marker and goes when it is farther
// than "Remove".
//
// Every change goes through one of its own messages, sent to itself, naming cars by pool index
// and parked slot: `qzAddCarMessage` (the host's choice), `qzRemoteAddCarMessage` (the choice
// with the car's entity id), `qzDelCarMessage`, `qzAddParked`, `qzDelParked`. A network host
// sends the same payload to the spawner's copy on every client, and every applied change is
// recorded into the replay, so that clients and replays build the same cars under the same ids:
// the pool and the parked slots are built alike everywhere from the same vehicle types, markers
// and the generator seed 0. Every random choice comes from that one seed, in a fixed order.
//
// Record (own fields first, then the base's): the linked ids (a count and references), "Spawn
// In", "Spawn Out", "Remove" (floats), "Count", "Type" (int32), "Full Start", "Instant Empty"
// (bytes), "Lights" (byte, from data version 70). Loading discards the three distances: they
// keep their defaults 1500, 1000 and 2000 whatever the file holds.
//
// Decisions:
// - A car's visibility node is the racing scene's node nearest to it (cars do not keep one);
//   without a racing scene or its nodes there is no player car, so no road car is placed and no
//   parked car appears. A scripted camera's node (the level's camera node) stands for the
//   players while it is set.
// - A car is seen when a player's visibility node sees the car's node; with one player also
//   when the car's own visible flag is set. The flag alone tells only of the last view that
//   tested the car in a frame (the rear-view mirror's comes after the player's), so a car
//   driving towards the player would be taken away in plain sight.
// - Vehicle types carry their multipliers as floats: a type is listed round(multiplier) times.
//   A type without skins is built with skin 0 (the skin is still drawn, so the sequence stays).
// - Without a replay recorder (`RecordReplay` 0) the time field is 0 and nothing is recorded.
// - The messages from the network and from replay files are outside input: a pool index, a
//   node index, an on-road index or a parked slot out of range, and a car id of 0 or one already
//   taken, change nothing and say so once on the console.
// - A road or parked car that leaves the level's manager by other means (destroyed by a mission,
//   a game reset) is dropped at the next update instead of being read after it was freed: the
//   pool holds one car fewer, the parked slot stays empty.
// - "Spawn In", "Type", "Full Start" and "Instant Empty" are kept and saved; nothing reads them.
// - `qzTrafficCarPool` (a car of a named type and skin for the pool) is accepted from a peer; no
//   part of the game sends it.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <vector>

class qzCar;
class qzCarNet;
class qzCarType;
class qzRoadNode;
class qzVisNode;
struct qzWorldMarker;

// `qzAddCarMessage` (16 bytes): a pool car onto a road node.
struct qzTrafficAddRecord {
    float time = 0.0f;  // the replay clock when it was decided
    int32_t poolIndex = 0;
    int32_t nodeIndex = 0;  // in the level's traffic network
    int32_t seed = 0;       // the driver's first seed; always 0 from the spawner
};
static_assert(sizeof(qzTrafficAddRecord) == 16);

// `qzRemoteAddCarMessage` (20 bytes): the same with the car's entity id.
struct qzTrafficRemoteAddRecord {
    qzTrafficAddRecord add;
    int32_t carId = 0;
};
static_assert(sizeof(qzTrafficRemoteAddRecord) == 20);

// `qzDelCarMessage` and `qzDelParked` (8 bytes): an on-road index or a parked slot.
struct qzTrafficDelRecord {
    float time = 0.0f;
    int32_t index = 0;
};
static_assert(sizeof(qzTrafficDelRecord) == 8);

// `qzAddParked` (12 bytes).
struct qzTrafficParkedRecord {
    float time = 0.0f;  // always 0
    int32_t slot = 0;
    int32_t carId = 0;
};
static_assert(sizeof(qzTrafficParkedRecord) == 12);

// `qzTrafficCarPool` (8 bytes).
struct qzTrafficPoolRecord {
    int32_t typeNameId = 0;
    int32_t skin = 0;
};
static_assert(sizeof(qzTrafficPoolRecord) == 8);

namespace qzMessages {
inline constexpr qzMessageKind<qzTrafficAddRecord> qzAddCarMessage{"qzAddCarMessage"};
inline constexpr qzMessageKind<qzTrafficRemoteAddRecord> qzRemoteAddCarMessage{
    "qzRemoteAddCarMessage"};
inline constexpr qzMessageKind<qzTrafficDelRecord> qzDelCarMessage{"qzDelCarMessage"};
inline constexpr qzMessageKind<qzTrafficParkedRecord> qzAddParked{"qzAddParked"};
inline constexpr qzMessageKind<qzTrafficDelRecord> qzDelParked{"qzDelParked"};
inline constexpr qzMessageKind<qzTrafficPoolRecord> qzTrafficCarPool{"qzTrafficCarPool"};
}  // namespace qzMessages

// A parked car's place: one per "PARKED" marker, in marker order.
struct qzParkedCar {
    qzVector3 position;  // the marker dropped to the ground
    qzQuaternion rotation;
    qzCar* car = nullptr;  // built once; owned by the spawner while out of the scene
    uint8_t inScene = 0;
    int32_t id = 0;  // its entity id while in the scene
};

class qzSpawnTraffic : public qzTrigger {
    QZ_CLASS(qzSpawnTraffic, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzEntityKilled, OnEntityKilled),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzCollisionCull, OnCollisionCull),
             QZ_ON(qzMessages::qzTrafficCarPool, OnTrafficCarPool),
             QZ_ON(qzMessages::qzAddCarMessage, OnAddCarMessage),
             QZ_ON(qzMessages::qzDelCarMessage, OnDelCarMessage),
             QZ_ON(qzMessages::qzRemoteAddCarMessage, OnRemoteAddCarMessage),
             QZ_ON(qzMessages::qzAddParked, OnAddParked),
             QZ_ON(qzMessages::qzDelParked, OnDelParked))
public:
    static constexpr float kUnseenLimit = 5.0f;  // seconds before an unseen car goes
    static constexpr float kPoolFactor = 1.5f;
    static constexpr uint32_t kProbeCategory = 16;
    static constexpr uint32_t kProbeCollides = 0xA00;
    static constexpr float kProbeScale = 5.5f;  // x the length of the type's half size
    static constexpr int32_t kLightsVersion = 70;
    // The start velocity of a placed car, in its own frame (forward is -z).
    static constexpr qzVector3 kStartVelocity{0.0f, 0.0f, -50.0f};

    struct RoadCar {
        qzCar* car = nullptr;
        int32_t id = 0;  // its entity id on the road
        float unseen = 0.0f;
    };

    qzSpawnTraffic();
    ~qzSpawnTraffic() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerPreCache(uint8_t* unused);
    void OnUpdate(float* elapsed);
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnEntityKilled(qzEntityKilledInfo* info);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);
    void OnCollisionCull(qzCollisionInfo* info);
    void OnTrafficCarPool(qzTrafficPoolRecord* record);
    void OnAddCarMessage(qzTrafficAddRecord* record);
    void OnRemoteAddCarMessage(qzTrafficRemoteAddRecord* record);
    void OnDelCarMessage(qzTrafficDelRecord* record);
    void OnAddParked(qzTrafficParkedRecord* record);
    void OnDelParked(qzTrafficDelRecord* record);

    // The spawner's generator: one step of the seed, and its absolute value.
    uint32_t Draw();
    // The pool size for a target count: ceil(count x 1.5), 0 for a count of 0 or less.
    static int32_t PoolSize(int32_t count);
    // One attempt to put a pool car on a free candidate node.
    void SpawnOne();
    // The road network traffic drives on (the level's slot 0), or null.
    qzCarNet* TrafficNetwork() const;

    // Settings.
    float spawnIn = 1500.0f;
    float spawnOut = 1000.0f;
    float remove = 2000.0f;
    int32_t count = 64;
    int32_t type = 0;
    uint8_t fullStart = 1;
    uint8_t instantEmpty = 1;
    uint8_t lights = 1;

    // Run-time state.
    uint8_t active = 0;
    int32_t seed = 0;
    std::vector<qzCar*> pool;  // owned
    std::vector<RoadCar> onRoad;
    std::vector<qzParkedCar> parked;
    std::vector<int32_t> listeners;
    std::vector<qzCar*> playerCars;
    std::vector<qzVisNode*> playerNodes;  // parallel to playerCars
    std::vector<qzRoadNode*> candidates;
    qzSphereGeometry probe{1.0f};
    int32_t probeHits = 0;
    std::vector<int32_t> linkedIds;

protected:
    // The world's markers: the level runtime's world's; null for a level without one.
    virtual const std::vector<qzWorldMarker>* WorldMarkers() const;

private:
    // A car of the type for the pool or a parked slot, set up as traffic and listened to.
    qzCar* BuildCar(qzCarType* carType, int32_t skin);
    // Drops the cars that the manager no longer holds under their ids.
    void ForgetLostCars();
    // The player cars and their visibility nodes for this update.
    void FindPlayerCars();
    void FindCandidates();
    // Whether any player sees the road car now.
    bool IsSeen(qzCar* car);
    void RetireOne(float dt);
    void UpdateParked();
    // The replay clock, 0 without a recorder.
    float ReplayTime();
    void Record(int32_t messageId, const void* payload, int32_t size, float time);
    void SayRefused(const char* what, int32_t value);

    qzVisNode* observer_ = nullptr;
    std::vector<int32_t> playerIds_;  // kept while the observer stands in for the players
    bool saidRefused_ = false;
};

// Registers the spawner's creator for mission scripts and its message names (start-up).
void RegisterTraffic();
