// The combat driver: the computer driver of a combat car in a mission. It picks a target among
// the entities its target sources stand for, drives straight at it under a speed limit, backs
// out when stuck, probes the ground ahead with a ray to keep off drops and away from walls, and
// aims and fires the car's turrets. It ignores the road network and sends no input record: it
// writes the car's throttle, brake, steering and gear itself every update.
//
// The mission action `qzCreateAIDriver` makes one (mission/objects/create_ai_driver.h):
//
//     auto* driver = new qzAIDriver(level);
//     driver->carId = car->GetEntityId();
//     driver->maximumSpeed = 1500.0f;            // "Max Velocity"
//     driver->throttleLevel = 0.8f;              // "Max Acceleration"
//     driver->targetSources = {playerSpawnerId}; // mission objects whose entities it hunts
//     driver->Spawn(0);                          // enabled from the start
//
// A target source is asked for the entities it stands for (a car spawner answers its cars);
// one that does not answer, or does not exist, is a candidate itself. Every candidate is asked
// `qzTargetMessage`: the highest priority wins, the nearer of two equal ones, and one with a
// collision object only when the level's view ray from just above the car reaches it first.
// A target that is a plain point (no maximum health) stops the car 250 units short of it.
//
// The two questions about the folders above (what a mission object stands for, what the view
// ray sees) are answered through `qzAITargetQueries`, installed at start-up by the mission
// objects and the world effects. Without them every source is its own candidate and every
// candidate is in sight.
//
// Decisions:
// - Without a target (no source, or none of them answering as a target) the car waits on its
//   brakes with its wheels straight, and the driver says so once on the console, instead of
//   driving at the last place a target stood (the world's origin when there never was one).
// - The driver tells the car its target (`qzTurretTarget`, which the car hands its turrets).
//   With a target, its aimed shots are fire requests sent to the car, which fires the turret
//   that has waited longest; without one it finds and fires the car's turrets of groups 1 and
//   2 itself (`SendTurretFind`, then `SendTurretFireTo`).
// - The probes start from the middle of the car's body box (its vehicle type's body box
//   centre), not from the car's origin: the demo cars' origin lies at their wheels' feet, where
//   the level probe would take every kerb for a wall and the road itself for an obstacle
//   whenever the nose dips.
// - The line of sight to a candidate runs from 20 units above the car to 20 units above the
//   candidate's position (not to the position itself): cars report the feet of their wheels,
//   and a line to there passes under the target's body into the road, so no car would ever be
//   seen.
// - The probe ray is known to the level's physics world but kept out of its space (a query
//   geometry), so the world's own collision pass never tests it and moving it between casts
//   leaves nothing in the space to clean; each cast tests it alone against the world and
//   stops at the first contact it finds (a probe only asks whether the world is there, so the
//   hit position is that contact's, not always the nearest). Most casts point straight down
//   with one of a few lengths, so the ray is given a new direction or length only when the
//   cast's differs from what it holds: setting a direction normalises it again.
// - The forward probe and the two ground checks above the road (just past a wall, high far
//   ahead) seldom meet anything: the world is first asked whether such a cast would surely meet
//   nothing and tell nobody (qzPhysicsWorld::ProbeFindsNothing), and only casts it cannot
//   answer are cast. The answer is the cast's own, so the driver decides as if it had cast.
// - The target is asked once an update: the answer the choice got serves the driving and the
//   firing of the same update, since nothing moves in between.
// - While the game records ghosts, the driver hands its car an empty run (so the car passes
//   through other cars as ghosts do). The driver owns that run and takes it back from the car
//   as it leaves the scene, so the car never points at a freed run.
// - "Non-aggressive" and the boost control are kept for whoever reads them; this driver does
//   not.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/drivers/ghost.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzCar;
class qzEntityManager;

// Answers from the folders above the drivers, installed at start-up.
struct qzAITargetQueries {
    // The entities mission object `source` stands for; false when it does not exist or does not
    // answer the question.
    bool (*listTargets)(qzEntityManager* manager, int32_t source,
                        std::vector<int32_t>& ids) = nullptr;
    // True when the level's view ray from `from` along the unit `direction` meets `target`
    // first within `length`.
    bool (*inSight)(qzLevelMLP* level, const qzVector3& from, const qzVector3& direction,
                    float length, qzGeometry* target) = nullptr;
};
// Installs one answer; a null function leaves the other as it is.
void SetAITargetLister(bool (*listTargets)(qzEntityManager*, int32_t, std::vector<int32_t>&));
void SetAISightCaster(bool (*inSight)(qzLevelMLP*, const qzVector3&, const qzVector3&, float,
                                      qzGeometry*));
const qzAITargetQueries& AITargetQueries();

class qzAIDriver : public qzDriver {
    QZ_CLASS(qzAIDriver, qzDriver, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact))
public:
    static constexpr float kDefaultMaximumSpeed = 2500.0f / 3.6f;
    static constexpr float kProbeLength = 200.0f;

    explicit qzAIDriver(qzLevelMLP* level);
    ~qzAIDriver() override;

    // Into the level's manager (under `id`, a new one for 0); the car gets an empty ghost run
    // while ghosts are recorded, and the driving state starts afresh. False when the level has
    // no manager.
    bool Spawn(int32_t id);

    void OnSceneAdd(uint8_t* flag);
    void OnSceneDel(uint8_t* flag);
    void OnUpdate(float* dt);
    void OnRender(qzRender* request);
    void OnContact(qzContactInfo* contact);

    // One probe: the ray from `origin` along `direction` over `length`; true when it met the
    // world (the point in hitPosition).
    bool Cast(const qzVector3& origin, const qzVector3& direction, float length);
    // The best target the sources offer now, 0 for none; its answer in `answer` when given.
    int32_t ChooseTarget(const qzVector3& position, qzTargetMessageInfo* answer = nullptr);

    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    float retargetCountdown = 0.0f;
    float fireCountdown = 0.0f;
    float shotCounter = 0.0f;
    float kind1ShotCounter = 1.0f;
    float kind1Pause = 1.0f;
    float probePause = 0.0f;
    qzVector3 targetPosition;
    float maximumSpeed = kDefaultMaximumSpeed;
    float throttleLevel = 1.0f;
    std::vector<int32_t> targetSources;
    int32_t targetId = 0;
    uint8_t weaponsAllowed = 0;
    uint8_t boostControl = 0;
    uint8_t nonAggressive = 0;
    uint8_t crushTraffic = 0;
    uint8_t respawnNearTarget = 0;  // kept for whoever places the car again
    qzRayGeometry probeRay{kProbeLength};
    qzVector3 hitPosition;
    uint8_t hitFlag = 0;

private:
    qzCar* DrivenCar() const;
    void TakeGhostBack();
    void SpeedControl(qzCar& car, float speed, float overLock, float dt);
    void Probe(qzCar& car, const qzVector3& position, const qzVector3& forward);
    // A probe that seldom meets anything: first asked of the world without casting.
    bool CastSeldomMeeting(const qzVector3& origin, const qzVector3& direction, float length);
    // The car's turret of the group that has waited longest fires one shot.
    void FindAndFire(qzCar& car, uint32_t mask);
    // `target` is the target's answer of this update (a fresh record without a target).
    void Shoot(qzCar& car, const qzVector3& position, const qzVector3& forward,
               const qzTargetMessageInfo& target, float dt);

    std::unique_ptr<qzGhost> ghost_;   // the empty run handed to the car, while it has it
    std::vector<int32_t> candidates_;  // the target choice's list, kept for its storage
    // What the probe ray was last given; no direction until a cast sets one.
    float probeLength_ = kProbeLength;
    qzVector3 probeDirection_;
    bool probeAimed_ = false;
    bool inWorld_ = false;
    bool saidNoTarget_ = false;
    uint32_t fireSeed_ = 0x2545F491u;  // the pause between bursts
};
