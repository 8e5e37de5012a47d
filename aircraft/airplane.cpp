/*
 * Flies one airplane from stored control inputs, whether they come from a player's message or from
 * the AI steering. Message handlers mostly just record values; OnUpdate then steers, fires, eases
 * the inputs, turns, moves and places the hull and the model, in that order. The two rays report
 * back through OnContact, which sets the clock and the flag that the steering reads. Shot down,
 * the airplane keeps updating as a falling wreck; once exploded, it skips its updates until a
 * respawn clears the flag. Hull and rays are in the physics world only between OnSceneAdd and
 * OnSceneDel.
 */
#include "aircraft/airplane.h"

#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/random.h"
#include "foundation/time_scale.h"
#include "input/input.h"
#include "menu/player_controls.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/physics/physics_world.h"
#include "weapons/explosion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSoundNear = 575.0f;  // 100 and 1000 times the world scale 5.75
constexpr float kSoundFar = 5750.0f;
constexpr float kSpeedScale = 3500.0f;
constexpr uint32_t kRayCategory = 0x10;
// The same category bit that OnContact treats as an immediate crash when the hull meets it.
constexpr uint32_t kRayCollide = 0x1;
constexpr float kMinRayLength = 1.0f;
// Entry i belongs to fireRequests[i]; Fire pairs them by index, so both must keep the same order.
constexpr uint32_t kFireMasks[3] = {1, 4, 8};
constexpr int32_t kChopperTypeId = qzRegisteredName{"qzChopper"}.Id();

// Key codes of the player's controls.
constexpr int32_t kFirstThrottleKey = 2;   // keys 1..9, 0: codes 2..11
constexpr int32_t kRudderLeftKey = 0x33;   // comma
constexpr int32_t kRudderRightKey = 0x34;  // full stop
constexpr int32_t kMouseFirst = 255;

// Takes a vector from the hull's frame to the world; the velocity is kept in the hull's frame and
// needs this before it can move anything.
qzVector3 RotateBy(const qzQuaternion& q, const qzVector3& v) {
    return Vector3Rotate(v, Matrix3FromQuaternion(q));
}

bool Finite(const qzQuaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

float QuaternionLength(const qzQuaternion& q) {
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

// Builds a ray whose contacts OnContact tells apart by address. The length of 1 is only a start:
// SteerByAI sets origin, direction and length before each cast.
std::unique_ptr<qzRayGeometry> MakeRay(qzEntity* owner) {
    auto ray = std::make_unique<qzRayGeometry>(1.0f);
    ray->owner = owner;
    ray->SetCategoryBits(kRayCategory);
    ray->SetCollideBits(kRayCollide);
    ray->Disable();
    ray->flags |= qzGeometry::Active;
    return ray;
}

}  // namespace

void RegisterAirplaneNames() {
    // A function-local static is initialised once, so building further airplanes does not repeat
    // the registration.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzAirplaneInput);
        RegisterDamageMessageNames();
        RegisterTurretMessageNames();
        return true;
    }();
    (void)registered;
}

qzAirplane* qzAirplane::Create(qzLevelMLP* level, const qzVehicleSpawnData& data) {
    qzAirPlaneType* type = FindPlaneType(data);
    // The constructor reads the type straight away for the velocity and the sound, so a missing
    // type has to be caught here.
    if (type == nullptr) {
        ConsolePrintf(&g_Console, "^1No airplane type in Planes: the airplane %ls is not built",
                      data.typeName.CStr());
        return nullptr;
    }
    return new qzAirplane(level, data, type);
}

qzAirplane::qzAirplane(qzLevelMLP* level, const qzVehicleSpawnData& data, qzAirPlaneType* planeType)
    : owner(level), type(planeType) {
    RegisterAirplaneNames();
    health = data.health;
    maxHealth = data.maxHealth;
    velocity = CruiseVelocity();

    if (qzAudio* audio = EngineAudio()) {
        engineSound = audio->PlaySound(type->engineSound, true, false, false);
        if (engineSound != nullptr) {
            engineSound->SetDistances(kSoundNear, kSoundFar);
            // The time scale now refers to the sound, which is why the destructor takes it out of
            // its parent before releasing it.
            g_GameTimeScale.AddChild(engineSound);
        }
    }

    model = MakeBodyModel(this, type->folder, level);
    // The hull is sized from the loaded mesh, so the model has to exist first.
    hull.SizeFromModel(model->mesh.get(), model->bounds);
    lookAhead = MakeRay(this);
    fireLine = MakeRay(this);

    // The first placement goes through the respawn handler, which needs the hull and the model
    // built above.
    qzRespawnRequest first;
    first.position = data.position;
    first.rotation = data.rotation;
    OnRespawn(&first);
}

qzAirplane::~qzAirplane() {
    if (engineSound != nullptr) {
        engineSound->StopAndRewind();
        if (qzTimeScale* parent = engineSound->Parent()) {
            parent->EraseChild(engineSound);
        }
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(engineSound);
        }
        engineSound = nullptr;
    }
    // These are plain pointers to entities that came with the model, so the list is dropped before
    // the model is released.
    turrets.clear();
    lookAhead.reset();
    fireLine.reset();
    hull.box.reset();
    ReleaseBodyModel(model);
}

// Negative because the nose is -Z. A type speed of 1 at throttle 0.5 gives 1 * 3500 * 0.5, so (0,
// 0, -1750).
qzVector3 qzAirplane::CruiseVelocity() const {
    return {0.0f, 0.0f, -(type->speed * kSpeedScale * throttle)};
}

qzPhysicsWorld* qzAirplane::World() const {
    return owner != nullptr ? owner->physicsWorld : nullptr;
}

void qzAirplane::OnTargetMessage(qzTargetMessageInfo* record) {
    hull.AnswerTarget(record, velocity, health, maxHealth);
}

// Only stores the order; the next OnUpdate acts on it, and a target id of 0 turns the AI steering
// off.
void qzAirplane::OnAITarget(qzAITargetInfo* info) {
    targetId = info->target;
    shootFlag = info->shoot;
}

void qzAirplane::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzAirplane::OnRespawn(qzRespawnRequest* request) {
    exploded = 0;
    hull.Place(request->position, request->rotation);
    if (model != nullptr) {
        const qzMatrix placement = hull.BodyTransform();
        model->SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
    }
}

void qzAirplane::OnHumanInput(qzHumanInputInfo*) {
    // The exact comparison works because OnDamage and Explode both set a dead airplane's health to
    // exactly 0.
    if (health == 0.0f) {
        return;
    }
    qzAirplaneInputInfo input;
    qzInput* keys = EngineInput();
    if (keys != nullptr) {
        // Code 2 gives 0.1 and code 11 gives 1.0; with several keys held the highest wins. With
        // none held the throttle stays 0, which OnAirplaneInput takes as no change.
        for (int32_t n = 1; n <= 10; ++n) {
            if (keys->IsDown(n + kFirstThrottleKey - 1)) {
                input.throttle = static_cast<float>(n) * 0.1f;
            }
        }
        input.rudder = (keys->IsDown(kRudderRightKey) ? 1.0f : 0.0f) -
                       (keys->IsDown(kRudderLeftKey) ? 1.0f : 0.0f);
        // The first button requests fire for as long as it is held, the other two only on the
        // press, so a held button does not repeat them.
        input.fire[0] = keys->IsDown(kMouseFirst) ? 1 : 0;
        input.fire[1] = keys->WasPressed(kMouseFirst + 1) ? 1 : 0;
        input.fire[2] = keys->WasPressed(kMouseFirst + 2) ? 1 : 0;
    }
    input.pitch = PlayerKeyControl(0, qzKeyAction::Reverse).GetValue() -
                  PlayerKeyControl(0, qzKeyAction::Forward).GetValue();
    input.turn = PlayerKeyControl(0, qzKeyAction::Right).GetValue() -
                 PlayerKeyControl(0, qzKeyAction::Left).GetValue();
    input.controlMode = 0;
    SendMessageTo(this, qzMessages::qzAirplaneInput, &input);
}

void qzAirplane::OnOrientation(qzCarPlacement* answer) {
    hull.AnswerOrientation(answer, velocity);
}

void qzAirplane::OnCamOrientation(qzCamOrientationRequest* answer) {
    hull.AnswerCamOrientation(answer);
}

void qzAirplane::OnCamMode(qzCamMode* record) {
    qzVehicleHull::AnswerCamMode(type->cameras, record);
}

void qzAirplane::OnCamEdit(qzCamEditRequest* request) {
    qzVehicleHull::AnswerCamEdit(type->cameras, request);
}

void qzAirplane::OnCamSave(uint8_t*) {
    type->SaveCameras();
}

void qzAirplane::OnAirplaneInput(qzAirplaneInputInfo* input) {
    // Zero means no throttle key was held, so the last setting stays. The other inputs are
    // overwritten even when zero, which centres the controls on release.
    if (input->throttle != 0.0f) {
        throttle = input->throttle;
    }
    pitchInput = input->pitch;
    turnInput = input->turn;
    rudderInput = input->rudder;
    controlMode = input->controlMode;
    std::copy(std::begin(input->fire), std::end(input->fire), std::begin(fireRequests));
}

void qzAirplane::OnSceneAdd(uint8_t*) {
    inScene_ = true;
    if (qzPhysicsWorld* world = World()) {
        world->AddGeometry(hull.box.get());
        world->AddGeometry(lookAhead.get());
        world->AddGeometry(fireLine.get());
    }
    if (engineSound != nullptr) {
        // The position is set before playing, so the sound does not start from a stale place.
        engineSound->Set3DPosition(hull.Position(), velocity);
        engineSound->Play(true);
    }
    turrets.clear();
    if (model != nullptr && GetManager() != nullptr) {
        // The turrets are looked up in the model's manager, so the model has to join one before
        // they can be collected. The list was cleared above, so adding the airplane again does not
        // list a turret twice.
        if (model->GetManager() == nullptr) {
            GetManager()->AddEntity(model.get());
        }
        CollectEntitiesOfType(model->nodeEntities, model->GetManager(), kTurretTypeId, turrets);
    }
}

void qzAirplane::OnSceneDel(uint8_t*) {
    inScene_ = false;
    if (engineSound != nullptr) {
        engineSound->Stop();
    }
    for (qzGeometry* geometry :
         {static_cast<qzGeometry*>(hull.box.get()), static_cast<qzGeometry*>(lookAhead.get()),
          static_cast<qzGeometry*>(fireLine.get())}) {
        // Asks each geometry for the world it is in, so one that was never added is skipped.
        if (qzPhysicsWorld* world = geometry->GetWorld()) {
            world->RemoveGeometry(geometry);
        }
    }
    turrets.clear();
    if (model != nullptr && model->GetManager() != nullptr) {
        model->GetManager()->RemoveEntity(model.get(), 1);
    }
}

// Works out the same inputs a player would give, from the target's position in the hull's frame.
// It must run before Fire, which uses the requests set here, and before the easing, which uses the
// pitch and turn.
void qzAirplane::SteerByAI(float dt, const qzMatrix& m) {
    const qzVector3 origin = MatrixTranslation(m);
    const qzVector3 nose = -MatrixAxisZ(m);

    // a. The look-ahead ray: along the nose, a little below it.
    obstacleClock -= dt;
    qzVector3 probe = nose;
    probe.y -= 0.15f;
    if (Vector3LengthSquared(probe) > 1e-12f) {
        lookAhead->Set(origin, Vector3Normalized(probe));
        // Two seconds of flight at the present speed: 7000 units at 3500 per second.
        lookAhead->SetLength(std::max(2.0f * Vector3Length(velocity), kMinRayLength));
        lookAhead->CollideWithWorld();
    }

    // b. Where the target is, or the break-off point while flying away from it.
    qzVector3 target;
    // A positive clock means the airplane is still flying away to the break-off point; otherwise
    // the target is asked afresh for its position each update.
    if (retargetClock <= 0.0f) {
        qzTargetMessageInfo record;
        SendTargetMessage(GetManager(), targetId, &record);
        target = record.position;
    } else {
        target = breakOffPoint;
    }

    // c. The aim point.
    qzVector3 aim = target;
    // The order sets the precedence: a dead airplane dives whatever lies ahead, and avoiding an
    // obstacle comes before the bomber's extra height over the target.
    if (health <= 0.0f) {
        aim.y = -1e6f;
    } else if (obstacleClock > 0.0f) {
        aim.y = 1e5f;
    } else if (type->bomber != 0) {
        aim.y += 1000.0f;
    }

    // d. Steering toward it.
    const qzVector3 local = MatrixInverseRigid(m).TransformPoint(aim);
    controlMode = 1;
    // Full deflection is reached 50 units off the axis: local.x = 25 gives a turn of -0.5, and 50
    // or more gives -1.
    turnInput = -std::clamp(local.x * 0.02f, -1.0f, 1.0f);
    pitchInput = std::clamp(local.y * 0.02f, -1.0f, 1.0f);

    // e. Throttle and break-off.
    retargetClock -= dt;
    // The clock runs on below zero, so for five seconds after the fly-away ends the airplane heads
    // for the target at full throttle and cannot break off again.
    if (retargetClock > -5.0f) {
        throttle = 1.0f;
    } else {
        // With shooting allowed, full throttle holds until the aim point is less than 2000 ahead,
        // and then the pass is broken off. Without it, the airplane just follows and changes its
        // throttle only once the aim point is behind.
        const float limit = shootFlag == 0 ? 0.0f : -2000.0f;
        if (local.z <= limit) {
            throttle = 1.0f;
        } else if (shootFlag == 0) {
            // The aim point is less than 5000 behind and more than 100 off to the side, so the
            // airplane slows to turn back toward it instead of racing away.
            throttle =
                local.z < 5000.0f && std::fabs(local.x) + std::fabs(local.y) > 100.0f ? 0.1f : 1.0f;
        } else if (health > 0.0f) {
            // The upward part is positive in every draw, so the break-off point lies above the
            // target. This update's inputs are already set; the new course takes effect from the
            // next update.
            const qzVector3 d = Vector3Normalized(qzVector3{
                RandomFloat(-1.0f, 1.0f), RandomFloat(0.01f, 0.08f), RandomFloat(-1.0f, 1.0f)});
            retargetClock = type->retargetTimer;
            breakOffPoint = target + d * 50000.0f;
            if (type->bomber != 0) {
                breakOffPoint.y += 1000.0f;
            }
            throttle = 1.0f;
        }
    }
    // f.
    if (type->bomber != 0) {
        throttle = 0.5f;
    }

    // g.
    rocketClock -= dt;
    bombClock -= dt;
    // Cleared on each AI update, so a request made below is good for one Fire call only.
    fireRequests[0] = fireRequests[1] = fireRequests[2] = 0;

    // h. Firing when the line to the target is clear.
    bool attacking = false;
    // The cast is made only when a shot makes sense: at least a second after a fly-away, no recent
    // obstacle, and no hard turn in progress.
    if (retargetClock <= -1.0f && obstacleClock < -0.5f && shootFlag != 0 &&
        std::fabs(smoothPitch) < 0.75f && std::fabs(smoothTurn) < 0.75f) {
        fireLine->Set(origin, nose);
        fireLine->SetLength(std::max(Vector3Length(target - origin), kMinRayLength));
        // Must be set before the cast: OnContact clears it when the ray meets something, and the
        // result is read right after.
        fireLineClear = 1;
        fireLine->CollideWithWorld();
        attacking = fireLineClear != 0;
    }
    if (!attacking) {
        // attackTime counts unbroken time with a clear line, so one blocked update starts the wait
        // for guns and rockets again.
        attackTime = 0.0f;
        return;
    }
    attackTime += dt;
    // The hull's position raised or lowered to the aim height, so the distance below is purely
    // horizontal.
    qzVector3 level = hull.Position();
    level.y = aim.y;
    const float horizontal = Vector3Length(aim - level);
    if (attackTime > 0.5f && horizontal < 10000.0f) {
        fireRequests[0] = 1;
    }
    // Rockets need a longer clear line than the guns, one second against half a second, and then
    // pause for a random 2 to 10 seconds.
    if (attackTime > 1.0f && std::fabs(local.z) < 12000.0f && rocketClock <= 0.0f) {
        fireRequests[1] = 1;
        rocketClock = RandomFloat(2.0f, 10.0f);
    }
    // The window grows with speed: at 1750 per second, bombs fall between 1000 and 4550 units from
    // the aim point, at least 0.1 seconds apart.
    if (horizontal > 1000.0f && horizontal < 2.6f * Vector3Length(velocity) && bombClock <= 0.0f) {
        fireRequests[2] = 1;
        bombClock = 0.1f;
    }
}

void qzAirplane::FireOne(uint32_t mask) {
    // Mask 1 goes to all turrets at once. For the other masks one record is passed round the
    // turrets, and only the entity left in bestId is told to fire.
    if (mask == 1) {
        for (qzEntity* turret : turrets) {
            qzTurretFireInfo fire;
            fire.mask = mask;
            SendMessageTo(turret, qzMessages::qzTurretFire, &fire);
        }
        return;
    }
    qzTurretFindInfo find;
    find.mask = mask;
    for (qzEntity* turret : turrets) {
        SendTurretFind(turret, &find, GetEntityId());
    }
    qzTurretFireInfo fire;
    fire.mask = mask;
    SendTurretFireTo(GetManager(), find.bestId, &fire, 0);
}

void qzAirplane::Fire() {
    for (int32_t i = 0; i < 3; ++i) {
        if (fireRequests[i] != 0) {
            FireOne(kFireMasks[i]);
        }
    }
}

// Changes only the quaternion passed in; OnUpdate checks and normalises the result before the hull
// gets it.
void qzAirplane::Turn(qzQuaternion& q, float dt) const {
    const qzVector3 xAxis{1.0f, 0.0f, 0.0f};
    const qzVector3 yAxis{0.0f, 1.0f, 0.0f};
    const qzVector3 zAxis{0.0f, 0.0f, 1.0f};
    if (controlMode == 1) {
        // The wings are levelled only in gentle flight; in a hard turn or climb this step is left
        // out.
        if (std::fabs(smoothPitch) < 0.75f && std::fabs(smoothTurn) < 0.75f) {
            // Level the wings: roll toward the rotation that has the same nose and the world up.
            const qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(q));
            const qzVector3 side = Vector3Cross(kWorldUp, forward);
            if (Vector3LengthSquared(side) > 1e-8f) {
                const qzQuaternion level = QuaternionFromMatrix3(Matrix3FromForward(forward));
                // The rotation that leads from the level attitude to the present one; its angle
                // and the sign of its Z axis tell how far and which way to roll back.
                qzQuaternion d = QuaternionMultiply(q, QuaternionConjugate(level));
                QuaternionNormalize(d);
                qzVector3 axis;
                float angle = 0.0f;
                QuaternionToAxisAngle(d, axis, angle);
                const float s = axis.z > 0.0f ? 1.0f : (axis.z < 0.0f ? -1.0f : 0.0f);
                // A bank of a quarter turn asks for the full rollSpeed, but a step is capped at
                // 2.5 * dt, which is 0.05 at dt = 0.02, so the roll cannot snap.
                const float roll =
                    std::clamp(type->rollSpeed * (-s * angle / kPi * 2.0f), -2.5f * dt, 2.5f * dt);
                QuaternionRotateLocalAxis(q, zAxis, roll);
            }
        }
        QuaternionRotateLocalAxis(q, xAxis, type->upDown * smoothPitch * dt);
        QuaternionRotateLocalAxis(q, yAxis, type->leftRight * smoothTurn * dt);
    } else {
        // The player's rates are fixed instead of coming from the type, and the turn input rolls
        // the airplane while the rudder swings the nose.
        QuaternionRotateLocalAxis(q, xAxis, smoothPitch * dt);
        QuaternionRotateLocalAxis(q, zAxis, smoothTurn * 2.5f * dt);
        QuaternionRotateLocalAxis(q, yAxis, smoothRudder * 0.5f * dt);
    }
}

void qzAirplane::OnUpdate(float* elapsed) {
    if (exploded != 0) {
        return;
    }
    const float dt = *elapsed;

    // 1. The turrets' target.
    qzTurretTargetInfo aimAt;
    aimAt.target = targetId;
    for (qzEntity* turret : turrets) {
        SendMessageTo(turret, qzMessages::qzTurretTarget, &aimAt);
    }

    // 2. AI steering while a target is given.
    if (targetId != 0) {
        SteerByAI(dt, hull.BodyTransform());
    }

    // 3. Firing, for the AI and the player alike.
    Fire();

    // 4. Easing the inputs.
    const float k = std::clamp(5.0f * dt, 0.0f, 1.0f);
    smoothPitch += (pitchInput - smoothPitch) * k;
    smoothTurn += (turnInput - smoothTurn) * k;
    smoothRudder += (rudderInput - smoothRudder) * k;

    // 5. The speed eases toward the cruising speed.
    velocity = Vector3LerpClamped(velocity, CruiseVelocity(), dt * 0.5f);

    // 6.
    const qzVector3 before = hull.box->GetPosition();
    qzVector3 p = hull.Position();
    const qzQuaternion previous = hull.Rotation();
    qzQuaternion q = previous;
    if (engineSound != nullptr) {
        engineSound->Set3DPosition(p, velocity);
    }

    // 7. Turning about the hull's own axes.
    Turn(q, dt);
    const float length = QuaternionLength(q);
    if (!Finite(q) || length < 1e-6f) {
        q = previous;
    } else {
        QuaternionNormalize(q);
    }

    // 8. Moving.
    if (health > 0.0f) {
        // Uses the new rotation, so a turn bends the path in the same update.
        p += RotateBy(q, velocity) * dt;
    } else {
        // The fall is added to the forward flight, which continues below, so the wreck comes down
        // in a growing arc.
        fallRate -= 0.1f;
        p.y += fallRate;
        qzVector3 direction{0.0f, 0.0f, -1.0f};
        if (Vector3LengthSquared(velocity) > 1e-12f) {
            direction = Vector3Normalized(velocity);
        }
        breakOffPoint = p + direction * 2000.0f;
        breakOffPoint.y = -5000.0f;
        p += RotateBy(q, velocity) * dt;
        deathClock += dt;
        // No explosion can come in the first second, since the draw is at least 1. The odds then
        // rise: after 10 seconds about 9 in 99 per update.
        if (RandomFloat(1.0f, 100.0f) < deathClock) {
            AddExplosion(before, GetEntityId());
        }
    }

    // 9.
    hull.Place(p, q);
    if (model != nullptr) {
        const qzMatrix placement = hull.BodyTransform();
        model->SetWorldMatrices(&placement, 1, RotateBy(q, velocity), kZeroVector3);
    }

    // 10. The turrets' aim: the reverse of the flight direction.
    qzTurretAimInfo aimAlong;
    aimAlong.aim = MatrixAxisZ(QuaternionToMatrix(q));
    for (qzEntity* turret : turrets) {
        SendMessageTo(turret, qzMessages::qzTurretAim, &aimAlong);
    }
}

void qzAirplane::OnVisTest(qzVisTest* test) {
    hull.AnswerVisTest(test);
}

void qzAirplane::OnRender(qzRender* message) {
    if (exploded != 0 || model == nullptr || model->mesh == nullptr) {
        return;
    }
    model->RenderSingle(hull.BodyTransform(), *message, nullptr);
}

void qzAirplane::OnContact(qzContactInfo* contact) {
    // The rays are sorted out first and return, so what they meet counts as a sighting and not as
    // a crash of the hull.
    if (contact->geometry == lookAhead.get()) {
        obstacleClock = 0.5f;
        return;
    }
    if (contact->geometry == fireLine.get()) {
        fireLineClear = 0;
        return;
    }
    // One step can report several contacts; after the first crash the rest are ignored, so the
    // explosion and the damage are not repeated.
    if (exploded != 0 || contact->otherGeometry == nullptr) {
        return;
    }
    const uint32_t bits = contact->otherGeometry->GetCategoryBits();
    if ((bits & 0x1) != 0) {
        Explode();
    } else if ((bits & 0x4) != 0) {
        qzEntity* other = contact->otherGeometry->owner;
        Explode();
        if (other != nullptr && other->GetTypeId() == kChopperTypeId && GetManager() != nullptr) {
            qzDamageMessageInfo damage;
            damage.attacker = other->GetEntityId();
            damage.amount = ScaleDamage(5.0f, kDamageKindExplosion, kDamageTargetAircraft) * 10.0f;
            damage.kind = kDamageKindExplosion;
            SendDamageMessage(GetManager(), other->GetEntityId(), &damage, GetEntityId());
        }
    }
}

qzVector3 qzAirplane::ExplosionPoint() const {
    return hull.box->GetPosition();
}

void qzAirplane::AddExplosion(const qzVector3& where, int32_t attacker) {
    if (GetManager() != nullptr) {
        GetManager()->AddEntity(new qzNewExplosion(where, 0, attacker, qzSharedString(kExplosion)));
    }
}

void qzAirplane::Explode() {
    // Set before anything is sent, so a contact that arrives during the calls below does not
    // explode the airplane again. Zero health also shuts out later damage and player input.
    exploded = 1;
    health = 0.0f;
    hull.box->Disable();
    AddExplosion(ExplosionPoint(), GetEntityId());
    hull.TellKilled(GetManager(), 0, GetEntityId());
}

void qzAirplane::OnDamage(qzDamageMessageInfo* damage) {
    // A dead airplane takes no more damage, so the kill below is handled once per life.
    if (health == 0.0f) {
        return;
    }
    health -= ScaleDamage(damage->amount, damage->kind, kDamageTargetAircraft);
    if (health <= 0.0f) {
        if (engineSound != nullptr) {
            engineSound->Stop();
        }
        // With health 30, a scaled hit of 50 gives -20, which is pulled back to the exact 0 tested
        // elsewhere. exploded stays 0, so OnUpdate goes on and lets the wreck fall until it
        // touches something.
        health = 0.0f;
        if (exploded == 0) {
            AddExplosion(ExplosionPoint(), damage->attacker);
            hull.TellKilled(GetManager(), damage->attacker, GetEntityId());
        }
    }
    // A hit of the explosion kind shows its own effect, whether or not the airplane survives it.
    if (damage->kind == kDamageKindExplosion) {
        AddExplosion(ExplosionPoint(), damage->attacker);
    }
}

void qzAirplane::OnAddEntityListener(int32_t* id) {
    hull.AddListener(*id);
}

void qzAirplane::OnDelEntityListener(int32_t* id) {
    hull.DelListener(*id);
}
