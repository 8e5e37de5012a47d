// The traffic driver: the controller of one ambient traffic car. It takes a plain car from road
// node to road node of the level's traffic network, writing the car's throttle, brake, steering
// and gear itself every update, as the combat driver does.
//
// The traffic spawner (traffic/spawn_traffic.h) makes one for every car it puts on the road
// (never on a network client, where the host's cars arrive already driven) and destroys it when
// the car goes back to its pool:
//
//     auto* driver = new qzTrafficDriver(level);
//     driver->carId = car->GetEntityId();
//     driver->Spawn(net, start, next, seed, 0);     // a new id in the level's manager
//     car->driverId = driver->GetEntityId();
//
// Its rules: follow the segment from the previous to the next node, aiming at the next node, or
// at the nearest point of the segment when the car is more than 50 units off it; slow down for
// turns sharper than full steering lock; brake fully for one second whenever its probe sphere
// ahead of the car touches another car; back up for three seconds after three seconds below
// walking pace. The next node is picked early, within 0.85 x speed + 50 units of the node, from
// the reached node's links with the driver's own seeded sequence, so that two machines that
// start a driver with the same seed make the same turns.
//
// Decisions:
// - The probe sphere (radius 10, category 16, meeting car bodies only) yields: it is told of the
//   cars it touches and refuses every contact, so it never pushes anything. It lives in the
//   level's physics world from Spawn until the driver is deleted; it is switched off while the
//   driver brakes, so the next touch can only come after that second.
// - A touch by the driver's own car is not an obstacle: the probe sits 50 to 90 units ahead of
//   the car's origin, but a long car turning in a tight bend could reach it, and braking for
//   itself would stop the car for good.
// - Swerve (the base's argument-less operation): the driver lets go of the car for half a second
//   more each call (at most two seconds) with the wheels at full lock on the side they were
//   turning to. Nothing calls it yet.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/drivers/driver.h"

#include <cstdint>

class qzCar;
class qzCarNet;
class qzLevelMLP;
class qzRoadNode;

class qzTrafficDriver : public qzDriver {
    QZ_CLASS(qzTrafficDriver, qzDriver, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzCollision, OnCollision))
public:
    static constexpr float kSpeedLimit = 138.888885f;     // 500 / 3.6
    static constexpr float kCorneringSpeed = 27.777777f;  // above it, sharp turns slow the car
    static constexpr float kSlowSpeed = 10.0f;            // below it the car may be stuck
    static constexpr float kStuckTime = 3.0f;
    static constexpr float kReverseTime = 3.0f;
    static constexpr float kBrakeTime = 1.0f;
    static constexpr float kOffRoadSquared = 2500.0f;  // 50 units from the segment
    static constexpr float kProbeRadius = 10.0f;
    static constexpr uint32_t kProbeCategory = 16;
    static constexpr uint32_t kProbeCollides = 512;  // car bodies
    static constexpr float kSwerveStep = 0.5f;
    static constexpr float kSwerveLimit = 2.0f;

    explicit qzTrafficDriver(qzLevelMLP* level);

    // Into the level's manager under `id` (a new id for 0), on the segment from `previous` to
    // `next`, with the seed copied; the timers cleared and the probe in the physics world.
    void Spawn(qzCarNet* network, qzRoadNode* previous, qzRoadNode* next, int32_t seed, int32_t id);
    void Swerve();
    void OnNoArguments() override { Swerve(); }

    void OnSceneAdd(uint8_t*) {}
    void OnSceneDel(uint8_t*) { carId = 0; }
    void OnUpdate(float* elapsed);
    void OnRender(qzRender*) {}
    void OnCollision(qzCollisionInfo* info);

    // The driven car, or null.
    qzCar* DrivenCar() const;

    int32_t seed = 0;
    qzCarNet* network = nullptr;
    qzRoadNode* previousNode = nullptr;
    qzRoadNode* nextNode = nullptr;
    float slowTime = 0.0f;
    float reverseTime = 0.0f;
    float holdTime = 0.0f;
    float brakeTime = 0.0f;
    qzSphereGeometry probe{kProbeRadius};
    qzVector3 steeringTarget;
    float speedLimit = kSpeedLimit;
    float throttleLevel = 1.0f;
};
