/*
 * Runs a ship entity from spawn to sinking. Player input and the AI step both end in a qzShipInput
 * message, whose values OnShipInput stores and OnUpdate turns into hull motion, model placement
 * and turret fire. The AI finds obstacles by casting a ray whose hits come back through OnContact
 * as obstacleFlag and reverseClock, which choose the next steering. Once OnDamage has brought
 * health to 0, player input is ignored, the AI step sends zero controls and OnUpdate sinks the
 * hull.
 */
#include "aircraft/ship.h"

#include "aircraft/chopper.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/random.h"
#include "input/input.h"
#include "menu/player_controls.h"
#include "model/physics/physics_world.h"
#include "weapons/explosion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSpeedScale = 250.0f;
constexpr float kProbeSide = 0.8f;  // radians off the bow
constexpr float kProbeReach = 2000.0f;
constexpr float kReverseReach = 500.0f;
constexpr float kReverseTime = 2.0f;
constexpr float kReverseThrottle = -0.4f;
constexpr float kAvoidThrottle = 0.5f;
constexpr float kSinkStep = 0.02f;
constexpr float kSinkRoll = 0.0045f;
constexpr float kExplosionHeight = 8.0f;
constexpr float kFireRange = 10000.0f;
constexpr float kSalvoPause = 4.0f;
constexpr uint32_t kRayCategory = 0x10;
constexpr uint32_t kRayCollide = 0x1;
constexpr uint32_t kRealCategory = 0x4;
constexpr float kMinRayLength = 1.0f;

// Key codes of the weapon choice: the keys 1, 2 and 3.
constexpr int32_t kWeaponKeys[3] = {2, 3, 4};
constexpr int32_t kWeaponMasks[3] = {1, 2, 4};

const qzVector3 kXAxis{1.0f, 0.0f, 0.0f};
const qzVector3 kYAxis{0.0f, 1.0f, 0.0f};

qzVector3 RotateBy(const qzQuaternion& q, const qzVector3& v) {
    return Vector3Rotate(v, Matrix3FromQuaternion(q));
}

// Tested before normalizing, which divides by the length: a rotation of length 0.000001 or less,
// or one holding NaN or infinity, is refused.
bool Usable(const qzQuaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-12f;
}

}  // namespace

void RegisterShipNames() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzShipInput);
        RegisterDamageMessageNames();
        RegisterTurretMessageNames();
        return true;
    }();
    (void)registered;
}

qzShip* qzShip::Create(qzLevelMLP* level, const qzVehicleSpawnData& data) {
    qzShipType* type = FindShipType(data);
    if (type == nullptr) {
        ConsolePrintf(&g_Console, "^1No ship type in Ships: the ship %ls is not built",
                      data.typeName.CStr());
        return nullptr;
    }
    return new qzShip(level, data, type);
}

// The order matters: the hull is sized from the model, the half extents are read from the hull,
// and ProbeLength needs those extents.
qzShip::qzShip(qzLevelMLP* level, const qzVehicleSpawnData& data, qzShipType* shipType)
    : owner(level), type(shipType) {
    RegisterShipNames();
    health = data.health;
    maxHealth = data.maxHealth;

    model = MakeBodyModel(this, type->folder, level);
    if (model->mesh != nullptr) {
        model->mesh->SetEffectOption(qzSharedString(u"Underwater"));
    }
    hull.SizeFromModel(model->mesh.get(), model->bounds);
    hullCentre = hull.offset;
    hullHalfExtents = hull.box->GetHalfExtents();

    probe = std::make_unique<qzRayGeometry>(ProbeLength());
    probe->owner = this;
    probe->SetCategoryBits(kRayCategory);
    probe->SetCollideBits(kRayCollide);
    probe->Disable();
    probe->flags |= qzGeometry::Active;

    qzRespawnRequest first;
    first.position = data.position;
    first.rotation = data.rotation;
    OnRespawn(&first);

    sinkRollSpeed = type->sinkRotSpeed;
    if (RandomFloat(0.0f, 1.0f) < 0.5f) {
        sinkRollSpeed = -sinkRollSpeed;
    }
}

// The turret list holds plain pointers that the ship does not delete, so it is only emptied, and
// this happens before the model whose nodes named them is released.
qzShip::~qzShip() {
    turrets.clear();
    probe.reset();
    hull.box.reset();
    ReleaseBodyModel(model);
}

// Half extents of 3, 4 and 12 have length 13, so the ray is 2 * 13 + 2000 = 2026 units long.
float qzShip::ProbeLength() const {
    return std::max(2.0f * Vector3Length(hullHalfExtents) + kProbeReach, kMinRayLength);
}

qzPhysicsWorld* qzShip::World() const {
    return owner != nullptr ? owner->physicsWorld : nullptr;
}

void qzShip::PlaceModel() {
    if (model != nullptr) {
        const qzMatrix placement = hull.BodyTransform();
        model->SetWorldMatrices(&placement, 1, RotateBy(hull.Rotation(), velocity), kZeroVector3);
    }
}

void qzShip::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzShip::OnRespawn(qzRespawnRequest* request) {
    hull.Place(request->position, request->rotation);
    PlaceModel();
}

void qzShip::OnHumanInput(qzHumanInputInfo*) {
    // UpdateAI sends zero controls for a dead ship; without this return, held keys would compete
    // with them.
    if (health == 0.0f) {
        return;
    }
    if (qzInput* keys = EngineInput()) {
        for (int32_t i = 0; i < 3; ++i) {
            if (keys->WasPressed(kWeaponKeys[i])) {
                weaponMask = kWeaponMasks[i];
            }
        }
        const qzVector3 mouse = keys->GetMouseDelta(0);
        QuaternionRotateWorldAxis(aimRotation, kYAxis, mouse.x * 0.001f);
        QuaternionRotateLocalAxis(aimRotation, kXAxis, mouse.y * -0.001f);
        QuaternionNormalize(aimRotation);
    }
    qzShipInputInfo input;
    input.throttle = PlayerKeyControl(0, qzKeyAction::Forward).GetValue() -
                     (PlayerKeyControl(0, qzKeyAction::Reverse).IsActive() ? 1.0f : 0.0f);
    input.steer = (PlayerKeyControl(0, qzKeyAction::Right).IsActive() ? 1.0f : 0.0f) -
                  PlayerKeyControl(0, qzKeyAction::Left).GetValue();
    input.fire = PlayerKeyControl(0, qzKeyAction::Fire, 0).IsActive() ? 1 : 0;
    SendMessageTo(this, qzMessages::qzShipInput, &input);
}

void qzShip::OnOrientation(qzCarPlacement* answer) {
    answer->position = hull.Position();
    answer->rotation = hull.Rotation();
}

void qzShip::OnCamOrientation(qzCamOrientationRequest* answer) {
    const qzQuaternion rotation = hull.Rotation();
    answer->position = hull.Position();
    answer->attached = rotation;
    answer->detached = QuaternionMultiply(rotation, aimRotation);
}

void qzShip::OnCamMode(qzCamMode* record) {
    qzVehicleHull::AnswerCamMode(type->cameras, record);
}

void qzShip::OnCamEdit(qzCamEditRequest* request) {
    qzVehicleHull::AnswerCamEdit(type->cameras, request);
}

void qzShip::OnCamSave(uint8_t*) {
    type->SaveCameras();
}

// The values stay in force until the next message, so a ship that gets no new input goes on with
// its last throttle and steer.
void qzShip::OnShipInput(qzShipInputInfo* input) {
    throttle = input->throttle;
    steer = input->steer;
    fire = input->fire;
}

void qzShip::OnSceneAdd(uint8_t*) {
    if (qzPhysicsWorld* world = World()) {
        world->AddGeometry(hull.box.get());
        world->AddGeometry(probe.get());
    }
    // Emptied first so that joining a scene again does not list a turret twice. The model must be
    // in a manager before the search, which goes through model->GetManager().
    turrets.clear();
    if (model != nullptr && GetManager() != nullptr) {
        if (model->GetManager() == nullptr) {
            GetManager()->AddEntity(model.get());
        }
        CollectEntitiesOfType(model->nodeEntities, model->GetManager(), kTurretTypeId, turrets);
    }
}

void qzShip::OnSceneDel(uint8_t*) {
    for (qzGeometry* geometry :
         {static_cast<qzGeometry*>(hull.box.get()), static_cast<qzGeometry*>(probe.get())}) {
        if (qzPhysicsWorld* world = geometry->GetWorld()) {
            world->RemoveGeometry(geometry);
        }
    }
    turrets.clear();
    if (model != nullptr && model->GetManager() != nullptr) {
        model->GetManager()->RemoveEntity(model.get(), 1);
    }
}

// A hit arrives as a contact during CollideWithWorld, and OnContact sets obstacleFlag to exactly
// 1. UpdateAI casts only when the flag is at or below 0 and counts it down afterwards, so a 1 read
// here cannot be left over from an earlier cast.
bool qzShip::Probe(const qzQuaternion& direction) {
    probe->Set(hull.Position(), MatrixAxisZ(QuaternionToMatrix(direction)));
    probe->SetLength(ProbeLength());
    probe->CollideWithWorld();
    return obstacleFlag == 1.0f;
}

void qzShip::UpdateAI(float dt) {
    qzShipInputInfo input;
    if (health > 0.0f) {
        // 1. Where the target lies in the hull's frame (the origin when it is gone).
        qzTargetMessageInfo record;
        SendTargetMessage(GetManager(), targetId, &record);
        const qzVector3 local =
            MatrixInverseRigid(hull.BodyTransform()).TransformPoint(record.position);

        // 2, 3. Salvoes of mask 4 between bursts of mask 1.
        gunClock -= dt;
        salvoClock -= dt;
        if (std::fabs(local.z) < kFireRange && shootFlag != 0) {
            // With two turrets the limit is 4: shots follow each other after 0.5 to 1.5 seconds,
            // and the fifth resets the count and starts the 4 second pause.
            if (salvoClock < 0.0f) {
                input.fire = 1;
                weaponMask = 4;
                salvoCount += 1.0f;
                salvoClock = RandomFloat(0.5f, 1.5f);
                if (salvoCount > 2.0f * static_cast<float>(turrets.size())) {
                    salvoCount = 0.0f;
                    salvoClock = kSalvoPause;
                }
            } else if (gunClock < 0.0f) {
                // Fires on each update while the clock runs from 0 down to -1, about a second,
                // then waits 3 to 4 seconds. A salvo that is due goes first, since this is the
                // else branch.
                input.fire = 1;
                weaponMask = 1;
                if (gunClock < -1.0f) {
                    gunClock = RandomFloat(0.0f, 1.0f) + 3.0f;
                }
            }
        }

        // 4. Steering: backing off, turning away from an obstacle, or toward the target.
        if (reverseClock > 0.0f) {
            input.steer = heldSteer;
            input.throttle = kReverseThrottle;
        } else if (obstacleFlag > 0.0f) {
            input.steer = heldSteer;
            input.throttle = kAvoidThrottle;
        } else {
            // A target at local.x = 25 gives steer -0.5; from 50 on it is the full -1.
            input.steer = -std::clamp(local.x * 0.02f, -1.0f, 1.0f);
            input.throttle = 1.0f;
            const qzQuaternion rotation = hull.Rotation();
            qzQuaternion side = rotation;
            // The ray runs along +Z while the bow is -Z, so half a turn aims it forward before the
            // 0.8 radians are added. A hit on this side steers the opposite way, and the other
            // side is probed only when this one is clear.
            QuaternionRotateLocalAxis(side, kYAxis, kPi + kProbeSide);
            if (Probe(side)) {
                input.steer = -1.0f;
                input.throttle = kAvoidThrottle;
            } else {
                side = rotation;
                QuaternionRotateLocalAxis(side, kYAxis, kPi - kProbeSide);
                if (Probe(side)) {
                    input.steer = 1.0f;
                    input.throttle = kAvoidThrottle;
                }
            }
            heldSteer = input.steer;
        }

        // 5.
        obstacleFlag -= dt;
        reverseClock -= dt;
    }
    SendMessageTo(this, qzMessages::qzShipInput, &input);
}

void qzShip::OnUpdate(float* elapsed) {
    const float dt = *elapsed;

    // 1. A sunk ship is gone.
    if (health == 0.0f) {
        if (sunkTime > kSunkTime) {
            return;
        }
        sunkTime += dt;
    }

    // 2. The AI steers while it has a target, and stops a sinking ship.
    if (targetId != 0 || health == 0.0f) {
        UpdateAI(dt);
    }

    // 3. The speed eases toward the throttle's.
    velocity =
        Vector3LerpClamped(velocity, {0.0f, 0.0f, -(type->speed * throttle * kSpeedScale)}, dt);

    // 4, 5. Turning about the hull's vertical, more sharply the faster it goes.
    smoothSteer = steer;
    qzVector3 p = hull.Position();
    const qzQuaternion previous = hull.Rotation();
    // The turn rate uses the length of velocity, which has no sign, so going astern turns the ship
    // the same way as going ahead. With both steer values at 1 and 400 units a second it is 400 *
    // 0.0008 + 0.1 = 0.42 radians a second.
    qzQuaternion q = previous;
    QuaternionRotateLocalAxis(
        q, kYAxis, type->steer * smoothSteer * (Vector3Length(velocity) * 0.0008f + 0.1f) * dt);

    // 6. Sinking: tipping, explosions round the hull, settling ever deeper.
    if (health == 0.0f) {
        sinkAmount += kSinkStep;
        if (sinkAmount > kMaxSink) {
            sinkAmount = kMaxSink;
        } else {
            QuaternionRotateLocalAxis(q, kXAxis, sinkRollSpeed * kSinkRoll);
            const float r = Vector3Length(hullHalfExtents);
            // For r = 40 each offset runs from 1 - 20 = -19 to 40 - 20 = 20. The height is a fixed
            // world value, so the blasts do not go down with the hull.
            const qzVector3 where{p.x + RandomFloat(1.0f, r) - r / 2.0f, kExplosionHeight,
                                  p.z + RandomFloat(1.0f, r) - r / 2.0f};
            // With explodeWhileSinking at 1, the chance per update falls to 0.75 at sinkAmount 30
            // and 0.5 at 60. Zero needs its own test, since the formula would then give 1, an
            // explosion on every update.
            if (type->explodeWhileSinking != 0.0f &&
                RandomFloat(0.0f, 1.0f) <
                    1.0f - (sinkAmount / 120.0f) * type->explodeWhileSinking) {
                AddExplosion(where, GetEntityId());
            }
        }
        // Set again on each update, because the easing above pulls the y part back toward 0.
        velocity.y = -sinkAmount;
    }
    if (Usable(q)) {
        QuaternionNormalize(q);
    } else {
        q = previous;
    }

    // 7, 8. Moving.
    p += RotateBy(q, velocity) * dt;
    // Comes on top of velocity.y, which follows the hull's own vertical as it tips: a level hull
    // at sinkAmount 10 goes down 20 units a second.
    p.y -= sinkAmount * dt;
    hull.Place(p, q);
    PlaceModel();

    // 9. Firing while afloat.
    if (health > 0.0f && (fire & 0xFF) == 1) {
        qzTurretFireInfo request;
        request.mask = static_cast<uint32_t>(weaponMask);
        SendMessageTo(this, qzMessages::qzTurretFire, &request);
    }
}

void qzShip::OnAITarget(qzAITargetInfo* info) {
    targetId = info->target;
    shootFlag = info->shoot;
}

void qzShip::OnTargetMessage(qzTargetMessageInfo* record) {
    hull.AnswerTarget(record, velocity, health, maxHealth);
    record->position.y += type->targetCenter;
    record->factor = 0.5f;
}

// Works in passes: each turret is given the target first, then one shared find record visits them
// in turn, so that bestId ends as the single turret told to fire.
void qzShip::OnTurretFire(qzTurretFireInfo* request) {
    qzTurretTargetInfo aimAt;
    aimAt.target = targetId;
    for (qzEntity* turret : turrets) {
        SendMessageTo(turret, qzMessages::qzTurretTarget, &aimAt);
    }
    qzTurretFindInfo find;
    find.mask = request->mask;
    for (qzEntity* turret : turrets) {
        SendTurretFind(turret, &find, GetEntityId());
    }
    SendTurretFireTo(GetManager(), find.bestId, request, 0);
}

void qzShip::OnVisTest(qzVisTest* test) {
    hull.AnswerVisTest(test);
}

void qzShip::OnRender(qzRender* message) {
    if (sunkTime >= kSunkTime || model == nullptr || model->mesh == nullptr) {
        return;
    }
    model->RenderSingle(hull.BodyTransform(), *message, nullptr);
}

void qzShip::OnContact(qzContactInfo* contact) {
    if (contact->geometry == probe.get()) {
        obstacleFlag = 1.0f;
        // Half extents of length 13 give 2 * 13 + 500 = 526 units: a nearer hit makes UpdateAI
        // back off, a farther one only turns the ship.
        const float reach = 2.0f * Vector3Length(hullHalfExtents) + kReverseReach;
        if (Vector3Length(contact->position - hull.Position()) < reach) {
            reverseClock = kReverseTime;
        }
    }
    // Ramming: a helicopter the ship touches takes the ship's maximum health.
    if (contact->otherGeometry == nullptr || GetManager() == nullptr) {
        return;
    }
    qzEntity* other = contact->otherGeometry->owner;
    if ((contact->otherGeometry->GetCategoryBits() & kRealCategory) != 0 && other != nullptr &&
        other->GetTypeId() == qzChopper::kTypeId) {
        qzDamageMessageInfo damage;
        damage.attacker = other->GetEntityId();
        damage.amount = maxHealth;
        damage.kind = kDamageKindImpact;
        SendDamageMessage(GetManager(), other->GetEntityId(), &damage, GetEntityId());
    }
}

void qzShip::AddExplosion(const qzVector3& where, int32_t attacker) {
    if (GetManager() != nullptr) {
        GetManager()->AddEntity(new qzNewExplosion(where, 0, attacker, qzSharedString(kExplosion)));
    }
}

void qzShip::OnDamage(qzDamageMessageInfo* damage) {
    if (health == 0.0f) {
        return;
    }
    health -= damage->amount;
    if (health <= 0.0f) {
        // Health 30 less 50 ends at 0, not -20. The == 0.0f tests for a dead ship depend on this
        // exact value, as does the early return above, which keeps TellKilled to one call.
        health = 0.0f;
        hull.TellKilled(GetManager(), damage->attacker, GetEntityId());
    }
    if (damage->kind == kDamageKindExplosion) {
        AddExplosion(damage->position, damage->attacker);
    }
}

void qzShip::OnAddEntityListener(int32_t* id) {
    hull.AddListener(*id);
}

void qzShip::OnDelEntityListener(int32_t* id) {
    hull.DelListener(*id);
}
