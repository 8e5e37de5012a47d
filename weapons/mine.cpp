/*
 * Drops mines from a turret weapon and runs each one until it explodes. A fire request makes a
 * qzMine, gives it the launcher's damage and effect file and hands it to the entity manager;
 * entering the scene then joins the sphere to a physics world and makes the body. From there
 * OnUpdate ages, slows and collides the mine, and the collision reports back through OnContact.
 * Contact and timeout both end in Explode, which the exploded flag lets run only once.
 */
#include "weapons/mine.h"

#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"
#include "weapons/explosion.h"
#include "weapons/shot_world.h"

#include <algorithm>

namespace {

qzEntity* MakeMineLauncher(const qzWeaponSetup& setup) {
    return new qzMineLauncher(setup);
}

}  // namespace

// ---- the launcher

qzMineLauncher::qzMineLauncher(const qzWeaponSetup& setup) {
    carrier = setup.carrier;
    if (const qzPropertyList* keys = setup.properties) {
        baseDamage = keys->Get(u"BASEDAMAGE").GetFloat(200.0f);
        const qzVariable& explosion = keys->Get(u"EXPLOSION");
        if (explosion.IsDefined()) {
            explosionFile = explosion.Text();
        }
    }
    mineMesh = std::make_unique<qzStaticMesh>(qzSharedString(u"Models\\Mine.QZM"));
}

qzMineLauncher::~qzMineLauncher() = default;

void qzMineLauncher::OnTurretFire(qzTurretFireInfo* fire) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;  // a mine nobody owns could never be removed
    }
    const int32_t attackerId = carrier != nullptr ? carrier->GetEntityId() : 0;
    qzMine* mine =
        CreateMine(fire->position, fire->rotation, fire->velocity, attackerId, kMineLifetime);
    // The damage is fixed when the mine drops: 200 with a multiplier of 1.5 gives 300, and a later
    // multiplier reaches only mines dropped after it.
    mine->damage = baseDamage * damageMult;
    mine->explosionFile = explosionFile;
    manager->AddEntity(mine);
    fire->fired = 1;
}

void qzMineLauncher::OnSetDamageMult(float* mult) {
    damageMult = *mult;
}

// ---- the mine

qzMine::qzMine() {
    sphere.owner = this;
    sphere.SetCategoryBits(kMineCategory);
    sphere.SetCollideBits(kMineCollide);
    sphere.Disable();
    sphere.flags |= qzGeometry::Active;
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
}

qzMine::~qzMine() {
    // The stored world is used only while the sphere still reports it as its own, so a sphere that
    // has already left is not removed a second time.
    if (joined_ != nullptr && sphere.GetWorld() == joined_) {
        joined_->RemoveGeometry(&sphere);
    }
    // The sphere leaves its body before the body goes.
    sphere.SetBody(nullptr);
}

void qzMine::OnSceneAdd(uint8_t* payload) {
    joined_ = JoinShotWorld(this, &sphere);
    // The body is made once, so a mine that enters a scene again does not restart from its first
    // position and velocity.
    if (body.GetBodyId() == nullptr && sphere.GetWorld() != nullptr) {
        body.Create(sphere.GetWorld());
        body.Enable();
        body.owner = this;
        body.SetMass(kMineMass);
        body.SetSphereInertia(1.0f);
        sphere.SetBody(&body);
        body.SetPosition(startPosition);
        body.SetLinearVel(startVelocity);
    }
    if (mesh == nullptr) {
        LoadMesh(nullptr, meshFile, u"");
    }
    qzAdvancedMesh::OnSceneAdd(payload);
}

void qzMine::OnSceneDel(uint8_t* flag) {
    LeaveShotWorld(this, &sphere, joined_);
    qzAdvancedMesh::OnSceneDel(flag);
}

void qzMine::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzMine::OnUpdate(float* dt) {
    if (exploded != 0) {
        return;
    }
    age += *dt;
    if (age >= lifetime) {
        Explode(0);
        return;
    }
    if (body.GetBodyId() != nullptr) {
        const qzVector3 velocity = body.GetLinearVel();
        // With a dt of 0.02 the body keeps 98 percent of its velocity. The clamp makes a dt of 1
        // or more stop it dead instead of reversing it.
        body.SetLinearVel(velocity - velocity * std::clamp(*dt, 0.0f, 1.0f));
    }
    sphere.CollideWithWorld();
    // The collision can reach OnContact and explode the mine, which must then not be armed or
    // placed any more.
    if (exploded != 0) {
        return;
    }
    if (age > kMineArmTime) {
        sphere.SetCollideBits(kMineCollideArmed);
        body.Disable();
    }
    qzMatrix placement;
    sphere.GetTransform(placement);
    SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
}

void qzMine::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

void qzMine::OnVisTest(qzVisTest* test) {
    qzBox bounds;
    sphere.GetBoundingBox(bounds);
    test->visible = test->camera != nullptr && test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzMine::OnContact(qzContactInfo* contact) {
    // Only the other side's category decides here: a second mine has 0x20, and 0x20 & 0x40240 is
    // 0, so mines do not set each other off.
    if (exploded != 0 || GetManager() == nullptr || contact->otherGeometry == nullptr ||
        (contact->otherGeometry->GetCategoryBits() & kMineTrigger) == 0) {
        return;  // the ground and the like: a physical contact the mine rests on
    }
    contact->keep = 0;
    contact->continuePair = 0;
    qzEntity* other = contact->otherHandler;
    if (other == nullptr) {
        other = contact->otherGeometry->owner;
    }
    const int32_t struck = other != nullptr ? other->GetEntityId() : 0;
    if (struck != attacker || age > kMineArmTime) {
        Explode(struck);
    }
}

void qzMine::Explode(int32_t struck) {
    if (exploded != 0) {
        return;
    }
    // Set before the damage goes out, so that a further call arriving meanwhile ends at the guard
    // above.
    exploded = 1;
    SendShotDamage(this, struck, attacker, damage);
    if (qzEntityManager* manager = GetManager()) {
        manager->AddEntity(
            new qzNewExplosion(sphere.GetPosition(), struck, attacker, explosionFile));
    }
    Destroy(1);
}

// Leaves the damage at 0 and the explosion file at its default; the caller fills both in before
// adding the mine to a manager, as OnTurretFire does.
qzMine* CreateMine(const qzVector3& position, const qzQuaternion&, const qzVector3& velocity,
                   int32_t attacker, float lifetime) {
    auto* mine = new qzMine;
    mine->meshFile = qzSharedString(u"Models\\Mine.QZM");
    mine->startPosition = position;
    mine->startVelocity = velocity;
    mine->sphere.SetPosition(position);
    mine->attacker = attacker;
    mine->lifetime = lifetime;
    return mine;
}

void RegisterMineLauncher() {
    RegisterWeaponKind(u"qzMineLauncher", MakeMineLauncher);
}
