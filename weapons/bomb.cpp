/*
 * Launches and flies a ballistic bomb. The launcher counts down a recharge timer and, on a fire
 * message, has CreateBomb build a bomb and hands it to the entity manager. Each update then moves
 * the bomb's box under gravity and drag, and the mesh is drawn at the box's placement. A contact
 * other than with the attacker, or the end of the lifetime, leads to Explode, which takes effect
 * once and destroys the bomb.
 */
#include "weapons/bomb.h"

#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car_messages.h"
#include "video/camera.h"
#include "weapons/explosion.h"
#include "weapons/mine.h"
#include "weapons/shot_world.h"
#include "weapons/tank_cannon.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_messages.h"

#include <cmath>

namespace {

constexpr const char16_t* kBombMeshFile = u"Models\\Bomb.QZM";
constexpr float kBombSoundNear = 5.75f * 50.0f;
constexpr float kBombSoundFar = 5.75f * 250.0f;

qzEntity* MakeBombLauncher(const qzWeaponSetup& setup) {
    return new qzBombLauncher(setup);
}

}  // namespace

// ---- the launcher

qzBombLauncher::qzBombLauncher(const qzWeaponSetup& setup) {
    carrier = setup.carrier;
    bombMesh = std::make_unique<qzStaticMesh>(qzSharedString(kBombMeshFile));
}

qzBombLauncher::~qzBombLauncher() = default;

void qzBombLauncher::OnSceneAdd(uint8_t*) {}

void qzBombLauncher::OnUpdate(float* dt) {
    rechargeTimer -= *dt;
}

void qzBombLauncher::OnRender(qzRender*) {}

void qzBombLauncher::OnTurretTarget(qzTurretTargetInfo* info) {
    target = info->target;
}

void qzBombLauncher::OnTurretFire(qzTurretFireInfo* fire) {
    // The timer keeps falling below zero while idle, so any value of 0 or less means ready.
    if (rechargeTimer > 0.0f) {
        return;
    }
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;  // a bomb nobody owns could never be removed
    }
    const int32_t attackerId = carrier != nullptr ? carrier->GetEntityId() : 0;
    manager->AddEntity(CreateBomb(fire->position, fire->rotation, fire->velocity, target,
                                  attackerId, kBombLifetime));
    // Set only after the bomb is handed over, so a refused shot costs no recharge time.
    rechargeTimer = kBombRecharge;
    fire->fired = 1;
}

// ---- the bomb

qzQuaternion BombRotation(const qzVector3& velocity) {
    qzVector3 forward = velocity;
    // Normalising a zero vector would divide by zero. NaN fails the first comparison, so isfinite
    // must catch it, along with lengths that overflow.
    if (Vector3LengthSquared(forward) <= 0.0f || !std::isfinite(Vector3LengthSquared(forward))) {
        forward = {0.0f, 0.0f, -1.0f};
    }
    Vector3Normalize(forward);
    // Straight up or down the world's up gives no side axis: +z stands in for it then.
    const qzVector3 hint = Vector3LengthSquared(Vector3Cross(kWorldUp, forward)) < 1e-8f
                               ? qzVector3{0.0f, 0.0f, 1.0f}
                               : kWorldUp;
    return QuaternionFromMatrix3(Matrix3FromForwardUpKeepForward(forward, hint));
}

qzBomb::qzBomb() {
    box.owner = this;
    box.SetCategoryBits(kBombCategory);
    box.SetCollideBits(kBombCollide);
    box.Disable();
    box.flags |= qzGeometry::Active;
}

qzBomb::~qzBomb() {
    // Removes the box only while it is still in the world it joined, since that world would
    // otherwise keep a pointer to a destroyed box.
    if (joined_ != nullptr && box.GetWorld() == joined_) {
        joined_->RemoveGeometry(&box);
    }
}

void qzBomb::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzBomb::OnSceneAdd(uint8_t*) {
    joined_ = JoinShotWorld(this, &box);
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundEx(u"Bomb_Fire.WAV", box.GetPosition(), kBombSoundNear, kBombSoundFar, 1.0f,
                           nullptr);
    }
}

void qzBomb::OnSceneDel(uint8_t*) {
    LeaveShotWorld(this, &box, joined_);
}

void qzBomb::OnUpdate(float* dt) {
    if (exploded != 0) {
        return;
    }
    lifetime -= *dt;
    // With 0.05 left, a step of 0.1 gives -0.05: the bomb explodes where it is, without moving,
    // and id 0 says nothing was struck.
    if (lifetime < 0.0f) {
        Explode(0);
        return;
    }
    // Velocity changes first and the move uses the new value. Drag acts on x and z only: where dt
    // times kBombDrag is 0.1, a sideways speed of 20 drops to 18.
    velocity.x -= *dt * velocity.x * kBombDrag;
    velocity.y -= *dt * kBombGravity;
    velocity.z -= *dt * velocity.z * kBombDrag;
    box.SetPosition(box.GetPosition() + velocity * *dt);
    box.SetQuaternion(BombRotation(velocity));
    box.CollideWithWorld();
}

void qzBomb::OnVisTest(qzVisTest* test) {
    qzBox bounds;
    box.GetBoundingBox(bounds);
    test->visible = test->camera != nullptr && test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzBomb::OnRender(qzRender* message) {
    if (mesh == nullptr) {
        return;
    }
    qzMatrix placement;
    box.GetTransform(placement);
    mesh->Render(placement, message->pass, static_cast<uint32_t>(message->techniqueOverride),
                 nullptr);
}

void qzBomb::OnContact(qzContactInfo* contact) {
    contact->keep = 0;
    contact->continuePair = 0;
    if (exploded != 0 || GetManager() == nullptr) {
        return;
    }
    qzEntity* other = contact->otherHandler;
    if (other == nullptr && contact->otherGeometry != nullptr) {
        other = contact->otherGeometry->owner;
    }
    const int32_t struck = other != nullptr ? other->GetEntityId() : 0;
    // Id 0 means no entity. Without the first test, a bomb with no attacker (0) would ignore
    // contact with unowned geometry instead of exploding on it.
    if (struck != 0 && struck == attacker) {
        return;
    }
    Explode(struck);
}

void qzBomb::Explode(int32_t struck) {
    if (exploded != 0) {
        return;
    }
    // Set before the damage is sent, so a contact arriving meanwhile cannot deal it twice.
    exploded = 1;
    if (!SendShotDamage(this, struck, attacker, kBombDamage)) {
        if (qzEntityManager* manager = GetManager()) {
            manager->AddEntity(new qzNewExplosion(box.GetPosition(), struck, attacker,
                                                  qzSharedString(u"FX\\Explosion.xml")));
        }
    }
    Destroy(1);
}

qzBomb* CreateBomb(const qzVector3& position, const qzQuaternion& rotation,
                   const qzVector3& velocity, int32_t, int32_t attacker, float lifetime) {
    auto* bomb = new qzBomb;
    bomb->mesh = std::make_unique<qzStaticMesh>(qzSharedString(kBombMeshFile));
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        bomb->mesh->SetParent(g_LevelRuntime->sceneVariables);
    }
    qzVector3 half = bomb->mesh->bounds.halfExtents;
    // The whole mesh's size is only the fallback. A submesh whose name starts with "Bomb", in
    // either case, replaces it, and the last such submesh wins.
    for (const qzSubmesh& node : bomb->mesh->submeshes) {
        if (node.name.StartsWithNoCase(u"Bomb")) {
            half = node.box.halfExtents;
        }
    }
    // A mesh that did not load has no size; the box keeps its unit size then.
    if (half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) {
        bomb->box.SetHalfExtents(half);
    }
    bomb->box.SetPosition(position);
    bomb->box.SetQuaternion(rotation);
    bomb->velocity = velocity;
    bomb->attacker = attacker;
    bomb->lifetime = lifetime;
    return bomb;
}

void RegisterDropWeapons() {
    RegisterWeaponKind(u"qzBombLauncher", MakeBombLauncher);
    RegisterMineLauncher();
    RegisterTankCannon();
    RegisterTurretMessageNames();
    RegisterMessageName(qzMessages::qzGeometryAdd);
    RegisterMessageName(qzMessages::qzGeometryDel);
    RegisterMessageName(qzMessages::qzContact);
    RegisterDamageMessageNames();
}
