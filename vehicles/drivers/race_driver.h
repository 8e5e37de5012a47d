// The race driver: the computer driver of a racing car. It follows a route over the level's
// road network from checkpoint to checkpoint, in the order the car has to pass them, and turns
// its situation into one `qzCarInput` a frame.
//
// The race start makes one for each computer-driven car, stores the car id, calls Start with
// the level's road network and disables it until the countdown ends:
//
//     auto* driver = new qzRaceDriver(level);
//     driver->carId = car->GetEntityId();
//     driver->Start(level->roadNetworks[1], 0);   // into the manager, a first plan
//     driver->Disable();
//
// Planning (race_driver.cpp): the car passes each change of its checkpoint list on to its
// driver (`qzAddTarget`, `qzDelTarget`), which makes the driver plan again on its next update:
// from the node it is heading for to the AI nodes of the nearest pending checkpoint (the road
// nodes just in front of it, which a checkpoint offers through `qzRouteGoals`), with the path
// finder leaving out links steeper than 45 degrees. A failed plan leaves the route empty and the
// car braked until a plan succeeds; a network without nodes, or a checkpoint the network cannot
// reach, makes the driver say so once on the console ("The race driver has no route: ...").
//
// Driving (race_driver_update.cpp), each `qzUpdate`: aim at the next route node (half way back
// to the road when the car is more than 100 units off it), steer there with the car's own
// steering ratio while shying away from slower cars its sensor box meets ahead, brake for turns
// beyond full lock above 500 km/h, boost when the boost is full, back out for 2 s and replan
// after 6 s below speed 100, ask for a respawn after "TotallyStuckTimer" seconds stuck (5) or
// 1000 units off its aim, use weapons and the unique special by race position, and move along
// the route. The record goes to the car only when it differs from the car's last input.
//
// Catch-up: the race finish sends `qzRaceCatchUp` every frame. The driver's own use of it:
// the speed factor scales the car's engine power (the car's first race parameter times the
// factor), the level value is the throttle level, a look-ahead time above 0 is the look-ahead
// factor (seconds of travel at the current speed before a route node counts as reached), and
// the start-delay release clears the start delay. The hold value and the overtaken flag are
// kept and not used.
//
// Every update hands the car's turrets the car's last race parameter as their weapons' damage
// multiplier. The engine's running time for the
// loss-of-control sway is the driver's own clock (the sum of its updates' dt).
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/path_finder.h"
#include "world/roads/path_node.h"

#include <cstdint>
#include <vector>

class qzCar;
class qzCarNet;
class qzRoadNode;

// What a computer race driver is told every frame by the race finish.
struct qzRaceCatchUpRecord {
    float gap = 0.0f;  // seconds behind the leader
    int32_t place = -1;
    int32_t previousPlace = -1;
    float overtakenByHuman = 0.0f;
    float speedFactor = 1.0f;
    float hold = 0.0f;
    float level = 1.0f;
    float lookAhead = 0.0f;
    uint8_t startDelayCleared = 0;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzRaceCatchUpRecord> qzRaceCatchUp{"qzRaceCatchUp"};
}  // namespace qzMessages

// What a checkpoint offers the drivers that plan routes to it: the road nodes just in front
// of it, the goals of a route.
class qzRouteGoals {
public:
    virtual ~qzRouteGoals() = default;
    virtual const std::vector<qzRoadNode*>& GetRouteGoals() const = 0;
};

class qzRaceDriver : public qzDriver {
    QZ_CLASS(qzRaceDriver, qzDriver, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzRespawnMessage, OnRespawn),
             QZ_ON(qzMessages::qzAddTarget, OnAddTarget),
             QZ_ON(qzMessages::qzDelTarget, OnDelTarget), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzRaceCatchUp, OnCatchUp))
public:
    struct Contact {
        qzGeometry* geometry = nullptr;
        qzVector3 position;
    };

    explicit qzRaceDriver(qzLevelMLP* level);
    ~qzRaceDriver() override;

    // Set-up on the car: into the level's manager (under `id`, a new one for 0), the car's
    // checkpoints copied, the start delay drawn from the car's position and a first plan to
    // the checkpoint most ahead of the car. False when the level has no manager.
    bool Start(qzCarNet* network, int32_t id);
    // Plans from the node the car heads for to the nearest of `goals`; true when a route was
    // found (else the route is empty).
    bool PlanRoute(const std::vector<qzRoadNode*>& goals);
    // After getting stuck: the checkpoints copied anew, the route the node nearest the car.
    void ResetRoute();

    void OnSceneAdd(uint8_t* flag);
    void OnSceneDel(uint8_t* flag);
    void OnUpdate(float* dt);
    void OnRender(qzRender* request);
    void OnRespawn(qzRespawnMessageInfo* placement);
    void OnAddTarget(int32_t* id);
    void OnDelTarget(int32_t* id);
    void OnContact(qzContactInfo* contact);
    void OnCatchUp(qzRaceCatchUpRecord* record);

    std::vector<Contact> contacts;
    qzBoxGeometry sensorBox{{1.0f, 1.0f, 1.0f}};
    qzCarNet* roadNetwork = nullptr;
    float slowTime = 0.0f;
    float recoveryTime = 0.0f;
    float stuckTime = 0.0f;
    std::vector<int32_t> checkpoints;
    float avoidanceSteering = 0.0f;
    float startDelay = 0.0f;
    qzVector3 aimPoint;
    std::vector<qzPathNode*> route;
    int32_t routeIndex = 0;
    float weaponTimers[3] = {0.0f, 0.0f, 0.0f};
    float maximumSpeed = 1250.0f;
    float throttleLevel = 1.0f;
    int32_t weaponLevel = 0;
    float boostWindow = 0.0f;
    float brakeLevel = 1.0f;
    float lookAheadFactor = 1.0f;
    uint8_t replan = 0;
    uint8_t sideRamLeft = 0;
    uint8_t sideRamRight = 0;
    qzRaceCatchUpRecord catchUp;
    float clock = 0.0f;  // the driver's running time, for the sway

private:
    qzCar* DrivenCar() const;
    // Replanning at the start of an update: to the nearest pending checkpoint.
    void Replan(qzCar& car);
    // The AI nodes of a checkpoint (none for an entity that offers none).
    const std::vector<qzRoadNode*>& GoalsOf(int32_t checkpointId) const;
    // The node nearest the position, or null in a network without nodes.
    qzPathNode* NearestNode(const qzVector3& position) const;
    void SayNoRoute(const char* why);
    // The steps of the update after the route-end test (race_driver_update.cpp).
    void Drive(qzCar& car, float dt);
    void UseSpecialsAndWeapons(qzCar& car);

    qzPathFinder finder_;
    bool saidNoRoute_ = false;
    bool inScene_ = false;
};
