#include "vehicles/drivers/ai_driver.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "model/physics/physics_world.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"
#include "world/objects/damage_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The car's speed (units a second) below which it counts as stuck, and above which its
// steering may brake it for a turn.
constexpr float kStuckSpeed = 10.0f;
constexpr float kTurnBrakeSpeed = 100.0f / 3.6f;
constexpr float kStuckSeconds = 3.0f;
constexpr float kPointTargetStop = 250.0f;

constexpr uint32_t kProbeCategory = 16;
constexpr uint32_t kProbeCollides = 1;  // the world's static geometry

const qzVector3 kUp{0.0f, 1.0f, 0.0f};
const qzVector3 kDown{0.0f, -1.0f, 0.0f};

qzAITargetQueries& Queries() {
    static qzAITargetQueries queries;
    return queries;
}

qzVector3 NormalizedOrZero(const qzVector3& v) {
    const float length = Vector3Length(v);
    return length > 0.0f ? v * (1.0f / length) : kZeroVector3;
}

bool SameBits(const qzVector3& a, const qzVector3& b) {
    return std::memcmp(&a, &b, sizeof(qzVector3)) == 0;
}

// What the probe ray takes: a finite origin and a finite direction other than zero.
bool IsUsableDirection(const qzVector3& origin, const qzVector3& direction) {
    return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z) &&
           std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z) &&
           !(direction == kZeroVector3);
}

// What entity `id` answers as a target; false when it does not exist or does not answer.
bool AskTarget(qzEntityManager* manager, int32_t id, qzTargetMessageInfo& answer) {
    qzEntity* entity = manager != nullptr && id != 0 ? manager->GetEntity(id) : nullptr;
    return entity != nullptr && SendMessageTo(entity, qzMessages::qzTargetMessage, &answer) != 0;
}

}  // namespace

void SetAITargetLister(bool (*listTargets)(qzEntityManager*, int32_t, std::vector<int32_t>&)) {
    if (listTargets != nullptr) {
        Queries().listTargets = listTargets;
    }
}

void SetAISightCaster(bool (*inSight)(qzLevelMLP*, const qzVector3&, const qzVector3&, float,
                                      qzGeometry*)) {
    if (inSight != nullptr) {
        Queries().inSight = inSight;
    }
}

const qzAITargetQueries& AITargetQueries() {
    return Queries();
}

qzAIDriver::qzAIDriver(qzLevelMLP* levelRuntime) {
    level = levelRuntime;
    enabled = 1;
    probeRay.owner = this;
    probeRay.SetCategoryBits(kProbeCategory);
    probeRay.SetCollideBits(kProbeCollides);
    probeRay.flags |= qzGeometry::Active;
    // A probe asks only whether it meets the world: the first triangle found answers.
    probeRay.SetParams(false, true);
}

qzAIDriver::~qzAIDriver() {
    if (inWorld_ && level != nullptr && level->physicsWorld != nullptr) {
        probeRay.RemoveFromWorld(level->physicsWorld);
    }
    TakeGhostBack();
}

void qzAIDriver::TakeGhostBack() {
    // The car must not keep a run that goes with its driver.
    if (ghost_) {
        if (qzCar* car = DrivenCar(); car != nullptr && car->ghost == ghost_.get()) {
            car->ghost = nullptr;
        }
    }
}

qzCar* qzAIDriver::DrivenCar() const {
    // The class id answers as a cast would, without walking the car's bases.
    qzEntity* entity = GetCar();
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

bool qzAIDriver::Spawn(int32_t id) {
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    if (manager == nullptr) {
        return false;
    }
    if (id != 0) {
        manager->AddEntityWithId(this, id);
    } else {
        manager->AddEntity(this);
    }
    if (qzCar* car = DrivenCar()) {
        car->driverId = GetEntityId();
        qzGameContext* context = level->gameContext;
        if (context != nullptr && context->HasGhostFile()) {
            ghost_ = std::make_unique<qzGhost>();
            car->ghost = ghost_.get();
        } else {
            car->ghost = nullptr;
            ghost_.reset();
        }
    }
    stuckTime = reverseTime = retargetCountdown = fireCountdown = shotCounter = 0.0f;
    kind1ShotCounter = kind1Pause = 1.0f;
    probePause = 0.0f;
    targetId = 0;
    return true;
}

void qzAIDriver::OnSceneAdd(uint8_t*) {
    if (!inWorld_ && level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->AddQueryGeometry(&probeRay);
        inWorld_ = true;
    }
}

void qzAIDriver::OnSceneDel(uint8_t*) {
    // Sent as the driver leaves its manager, while its car can still be found.
    TakeGhostBack();
}

void qzAIDriver::OnRender(qzRender*) {}

void qzAIDriver::OnContact(qzContactInfo* contact) {
    if (contact->geometry != &probeRay) {
        return;
    }
    // A probe touches nothing: it only learns where the world is, and one contact says so.
    contact->keep = 0;
    contact->continuePair = 0;
    hitPosition = contact->position;
    hitFlag = 1;
}

bool qzAIDriver::Cast(const qzVector3& origin, const qzVector3& direction, float length) {
    hitFlag = 0;
    if (!inWorld_ || level == nullptr || level->physicsWorld == nullptr) {
        return false;
    }
    // The ray keeps the direction and length it was last given (see the header).
    if (length != probeLength_) {
        probeRay.SetLength(length);
        probeLength_ = length;
    }
    if (probeAimed_ && SameBits(direction, probeDirection_)) {
        probeRay.SetPosition(origin);
    } else {
        probeRay.Set(origin, direction);
        // A refused direction leaves the ray as it was: the next cast sets it again.
        probeAimed_ = IsUsableDirection(origin, direction);
        probeDirection_ = direction;
    }
    level->physicsWorld->CollideGeometry(&probeRay);
    return hitFlag != 0;
}

bool qzAIDriver::CastSeldomMeeting(const qzVector3& origin, const qzVector3& direction,
                                   float length) {
    // Where the world surely holds nothing near the segment the cast would meet nothing and
    // tell nobody: it is left out, and the ray keeps what it last held.
    if (inWorld_ && level != nullptr && level->physicsWorld != nullptr &&
        level->physicsWorld->ProbeFindsNothing(&probeRay, origin, direction, length)) {
        hitFlag = 0;
        return false;
    }
    return Cast(origin, direction, length);
}

int32_t qzAIDriver::ChooseTarget(const qzVector3& position, qzTargetMessageInfo* chosenAnswer) {
    qzEntityManager* manager = GetManager();
    const qzAITargetQueries& queries = Queries();
    int32_t chosen = 0;
    float bestPriority = 0.0f;
    float bestDistance = 1e18f;
    std::vector<int32_t>& candidates = candidates_;
    for (int32_t source : targetSources) {
        candidates.clear();
        if (queries.listTargets == nullptr || manager == nullptr ||
            !queries.listTargets(manager, source, candidates)) {
            candidates.assign(1, source);
        }
        for (int32_t candidate : candidates) {
            qzTargetMessageInfo answer;
            if (!AskTarget(manager, candidate, answer) || answer.priority == 0.0f) {
                continue;
            }
            const float distance = Vector3LengthSquared(answer.position - position);
            const bool better = answer.priority > bestPriority ||
                                (answer.priority == bestPriority && distance < bestDistance);
            if (!better) {
                continue;
            }
            // Eye and aim both 20 units up: a car's position lies at its wheels' feet, and a
            // line to there passes under the target's body into the road.
            const qzVector3 lift{0.0f, 20.0f, 0.0f};
            const qzVector3 eye = position + lift;
            const qzVector3 towards = answer.position + lift - eye;
            if (answer.geometry != nullptr && queries.inSight != nullptr &&
                Vector3LengthSquared(towards) > 0.0f) {
                if (!queries.inSight(level, eye, NormalizedOrZero(towards),
                                     1.1f * std::sqrt(distance), answer.geometry)) {
                    continue;
                }
            }
            chosen = candidate;
            bestPriority = answer.priority;
            bestDistance = distance;
            if (chosenAnswer != nullptr) {
                *chosenAnswer = answer;
            }
        }
    }
    return chosen;
}

void qzAIDriver::SpeedControl(qzCar& car, float speed, float overLock, float dt) {
    if (reverseTime > 0.0f) {
        car.throttle = throttleLevel;
        car.brake = 0.0f;
        car.gear = -1;
        reverseTime -= dt;
        return;
    }
    if (speed < maximumSpeed) {
        if (speed > kTurnBrakeSpeed) {
            car.throttle = throttleLevel * std::clamp(1.0f - 6.0f * overLock, 0.0f, 1.0f);
            car.brake = std::clamp(6.0f * overLock - 1.0f, 0.0f, 1.0f);
        } else {
            car.throttle = throttleLevel;
            car.brake = 0.0f;
        }
        if (speed < kStuckSpeed) {
            // Not cleared when the backing up starts: a car that stays slow backs up again.
            stuckTime += dt;
            if (stuckTime > kStuckSeconds) {
                reverseTime = 1.0f;
                probePause = 2.0f;
            }
        } else {
            stuckTime = 0.0f;
        }
    } else {
        car.throttle = 0.0f;
        car.brake = std::clamp(6.0f * overLock - 1.0f, 0.0f, 1.0f);
    }
    car.gear = car.SelectGear(0.0f);
}

void qzAIDriver::Probe(qzCar& car, const qzVector3& p, const qzVector3& f) {
    auto stop = [&car] {
        car.throttle = 0.0f;
        car.brake = 1.0f;
    };
    // Something close ahead with no ground just past it: a wall or a drop.
    // The forward probe and the ground checks above the road (just past a wall, high far
    // ahead) seldom meet anything.
    if (probePause <= 0.0f && CastSeldomMeeting(p, f, 100.0f) &&
        !CastSeldomMeeting(p + f * 100.0f + qzVector3{0.0f, 50.0f, 0.0f}, kDown, 25.0f)) {
        stop();
    }
    if (CastSeldomMeeting(p + kUp * 100.0f + f * 300.0f, kDown, 100.0f)) {
        return;  // ground far ahead: the way is clear
    }
    if (!Cast(p + f * 300.0f, kDown, 75.0f)) {
        stop();
    }
    // No ground to one side: steer the other way (the sides are the world's x axis). A car
    // heading straight along that axis has no probe on the side it lines up with.
    const qzVector3 right = f + qzVector3{1.0f, 0.0f, 0.0f};
    if (Vector3LengthSquared(right) > 1e-6f &&
        !Cast(p + NormalizedOrZero(right) * 200.0f, kDown, 75.0f)) {
        car.steering = 1.0f;
        return;
    }
    const qzVector3 left = f - qzVector3{1.0f, 0.0f, 0.0f};
    if (Vector3LengthSquared(left) > 1e-6f &&
        !Cast(p + NormalizedOrZero(left) * 200.0f, kDown, 75.0f)) {
        car.steering = -1.0f;
    }
}

void qzAIDriver::FindAndFire(qzCar& car, uint32_t mask) {
    qzTurretFindInfo find;
    find.mask = mask;
    for (qzEntity* turret : car.Turrets()) {
        SendTurretFind(turret, &find, 0);
    }
    qzTurretFireInfo shot;
    shot.mask = mask;
    SendTurretFireTo(GetManager(), find.bestId, &shot, 0);
}

void qzAIDriver::Shoot(qzCar& car, const qzVector3& p, const qzVector3& f,
                       const qzTargetMessageInfo& target, float dt) {
    if (targetId != 0) {
        aimPoint = p;
        aimDirection = NormalizedOrZero(targetPosition - p);
        targetIds[0] = targetIds[1] = targetId;
        if (weaponsAllowed == 0) {
            return;
        }
        fireCountdown -= dt;
        if (fireCountdown <= 0.0f) {
            qzTurretFireInfo shot;
            shot.mask = 0;
            shot.position = target.position;
            shot.rotation = target.rotation;
            shot.velocity = car.GetLinearVel();
            shot.aim = NormalizedOrZero(target.position - p);
            SendMessageTo(&car, qzMessages::qzTurretFire, &shot);
            if (shotCounter > 4.0f) {
                fireCountdown = 0.1f;
                shotCounter += 1.0f;
            } else {
                fireCountdown = 2.0f;
                shotCounter = 0.0f;
            }
        }
        return;
    }
    aimPoint = p;
    aimDirection = f;
    targetIds[0] = 0;
    if (weaponsAllowed == 0) {
        return;
    }
    fireCountdown -= dt;
    kind1Pause -= dt;
    // Without a target the record holds the world's origin.
    const float distance = Vector3Length(target.position - p);
    if (distance < 3000.0f && kind1Pause < 0.0f) {
        FindAndFire(car, 1);
        kind1ShotCounter += 1.0f;
        if (kind1ShotCounter > 200.0f) {
            kind1ShotCounter = 0.0f;
            kind1Pause = 1.0f;
        }
    }
    if (distance > 150.0f && distance < 10000.0f && fireCountdown < 0.0f) {
        FindAndFire(car, 2);
        if (static_cast<float>(car.Turrets().size()) > shotCounter) {
            fireCountdown = 0.1f;
            shotCounter += 1.0f;
        } else {
            // A pause of 6 to 10 s; the driver's own generator leaves the shared one alone.
            fireSeed_ = fireSeed_ * 1664525u + 1013904223u;
            fireCountdown = 5.0f + 1.0f + 4.0f * static_cast<float>(fireSeed_ >> 8) * 0x1p-24f;
            shotCounter = 0.0f;
        }
    }
}

void qzAIDriver::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    if (enabled == 0) {
        return;
    }
    qzCar* car = DrivenCar();
    if (car == nullptr) {
        Destroy(1);
        return;
    }
    if (car->health <= 0.0f) {
        car->throttle = 0.0f;
        car->brake = 0.0f;
        enabled = 0;
        return;
    }
    const float speed = Vector3Length(car->GetLinearVel());
    const qzVector3 p = car->GetPosition();
    const qzMatrix rotation = QuaternionToMatrix(car->GetQuaternion());
    const qzVector3 forward = -MatrixAxisZ(rotation);

    // The target's answer cannot change within one update: the one the choice got serves
    // the whole update.
    qzTargetMessageInfo target;
    bool answered = false;
    retargetCountdown -= dt;
    if (retargetCountdown <= 0.0f) {
        targetId = ChooseTarget(p, &target);
        answered = targetId != 0;
    }

    qzEntityManager* manager = GetManager();
    if (targetId != 0 && (answered || AskTarget(manager, targetId, target))) {
        targetPosition = target.position;
        if (target.maxHealth == 0.0f && Vector3Length(targetPosition - p) < kPointTargetStop) {
            car->throttle = 0.0f;
            car->brake = 1.0f;
            car->steering = 0.0f;
            return;
        }
    } else {
        targetId = 0;
        target = qzTargetMessageInfo();
    }

    if (targetId == 0) {
        if (!saidNoTarget_) {
            saidNoTarget_ = true;
            ConsolePrintf(&g_Console,
                          targetSources.empty()
                              ? "The combat driver has no target: it was given no target "
                                "source; its car waits on the brakes"
                              : "The combat driver has no target: none of its sources offers "
                                "one in sight; its car waits on the brakes");
        }
        car->throttle = 0.0f;
        car->brake = 1.0f;
        car->steering = 0.0f;
    } else {
        const float overLock = car->SteerTowards(NormalizedOrZero(targetPosition - p));
        SpeedControl(*car, speed, overLock, dt);
    }
    if (probePause > 0.0f) {
        probePause -= dt;
    }
    if (targetId != 0) {
        if (car->throttle > 0.0f && car->gear != -1 && crushTraffic == 0) {
            // From the middle of the body box: the car's origin may sit at its wheels' feet.
            const qzVector3 centre = car->Type() != nullptr
                                         ? Vector3Rotate(car->Type()->bodyBoxCentre, rotation)
                                         : kZeroVector3;
            Probe(*car, p + centre, forward);
        }
    }

    if (manager != nullptr) {
        qzTurretTargetInfo aimAt;
        aimAt.target = targetId;
        SendMessageTo(car, qzMessages::qzTurretTarget, &aimAt);
    }
    Shoot(*car, p, forward, target, dt);
}
