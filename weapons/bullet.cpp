/*
 * Flies a chain gun round as a moving ray segment and turns its first accepted contact into a
 * decal, an effect and damage. CreateBullet fills in speed, attacker and ray before the bullet
 * joins a manager, because entering the scene already casts a probe with them. From then on
 * OnUpdate casts the ray, and the collision calls back into OnContact before the cast returns.
 * Both casts report through the hit and probeHit flags, and the ray's category bits tell OnContact
 * which cast is running. A hit only marks the bullet; the following update destroys it.
 */
#include "weapons/bullet.h"

#include "effects/decals/decal_container.h"
#include "effects/system/effect_system.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/random.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car_messages.h"
#include "video/camera.h"
#include "weapons/shot_world.h"
#include "world/objects/world_messages.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// The geometry category of what takes real hits (cars, characters, props).
constexpr uint32_t kRealCategory = 0x4;

// The entity of the manager that takes physics objects for the game's world, or null.

// The impact effect's turn: the normal as its exact up axis, facing +z. A normal along z leaves
// no axis across the two, so it faces +x then, rather than collapse the effect onto a line.
qzMatrix3 ImpactRotation(const qzVector3& normal) {
    const qzVector3 forward{0.0f, 0.0f, 1.0f};
    // For a unit normal this is the squared sine of its angle to z, so the limit catches normals
    // within about 0.0001 radians of either z direction. (0, 0, -1) gives 0 and faces +x; (0, 1,
    // 0) gives 1 and faces +z.
    if (Vector3LengthSquared(Vector3Cross(normal, forward)) < 1e-8f) {
        return Matrix3FromForwardUp({1.0f, 0.0f, 0.0f}, normal);
    }
    return Matrix3FromForwardUp(forward, normal);
}

}  // namespace

void RegisterBulletMessageNames() {
    RegisterMessageName(qzMessages::qzGeometryAdd);
    RegisterMessageName(qzMessages::qzGeometryDel);
    RegisterMessageName(qzMessages::qzExtDamageMessage);
    RegisterMessageName(qzMessages::qzContact);
    RegisterDamageMessageNames();
}

qzNewBullet::qzNewBullet(const qzSharedString& meshFile) {
    LoadMesh(nullptr, meshFile, u"");
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
    ray.owner = this;
    ray.SetCategoryBits(kBulletCategory);
    ray.SetCollideBits(kBulletCollide);
    ray.Disable();
    ray.flags |= qzGeometry::Active;
}

qzNewBullet::~qzNewBullet() {
    // A bullet deleted while its ray is still joined must take it out, or the world would keep a
    // pointer to a freed member. The comparison skips a ray that has already left that world.
    if (joined_ != nullptr && ray.GetWorld() == joined_) {
        joined_->RemoveGeometry(&ray);
    }
}

void qzNewBullet::OnSceneAdd(uint8_t* payload) {
    // The ray has to be in a world before the probe below can meet anything.
    joined_ = JoinShotWorld(this, &ray);
    // Two seconds of flight against the world's static geometry: a bullet whose whole range is
    // clear of it need not test it again.
    ray.SetLength(speed * 2.0f * kBulletWorldScale);
    ray.SetCategoryBits(kBulletProbeCategory);
    ray.SetCollideBits(kBulletProbeCollide);
    // OnContact sets this flag while the cast runs, so it is cleared just before and read just
    // after.
    probeHit = 0;
    ray.CollideWithWorld();
    // The normal category must be back before the first update, or OnContact would take real hits
    // for probe contacts. The two masks differ in bit 0x1, the one the probe tested: a clear probe
    // turns 0x405 into 0x404.
    ray.SetCategoryBits(kBulletCategory);
    ray.SetCollideBits(probeHit != 0 ? kBulletCollide : kBulletCollideClear);
    qzAdvancedMesh::OnSceneAdd(payload);
}

void qzNewBullet::OnSceneDel(uint8_t* flag) {
    LeaveShotWorld(this, &ray, joined_);
    qzAdvancedMesh::OnSceneDel(flag);
}

void qzNewBullet::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzNewBullet::OnUpdate(float* dt) {
    if (hit != 0) {
        Destroy(1);
        return;
    }
    qzVector3 origin, direction;
    ray.Get(origin, direction);
    // The cast and the move below use the same product, so successive casts join end to end: 1500
    // x 0.02 s x 5.75 is 172.5 units. Speed drops only after the move, which keeps the two equal.
    ray.SetLength(speed * *dt * kBulletWorldScale);
    ray.CollideWithWorld();
    if (GetManager() != nullptr) {
        origin += direction * (speed * *dt * kBulletWorldScale);
        ray.Set(origin, direction);
        speed -= params.deceleration * *dt;
        if (speed < params.dieVelocity) {
            Destroy(1);
            return;
        }
    }
    const qzMatrix placement = MatrixFromMatrix3Position(Matrix3FromForward(direction), origin);
    SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
}

void qzNewBullet::OnVisTest(qzVisTest* test) {
    qzVector3 origin, direction;
    ray.Get(origin, direction);
    // Without a mesh the box shrinks to a point at the bullet's position, which is still tested.
    const qzVector3 half = mesh ? mesh->bounds.halfExtents : kZeroVector3;
    test->visible =
        test->camera != nullptr && test->camera->frustum.IntersectsBox(qzBox{origin, half}) ? 1 : 0;
}

void qzNewBullet::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

float qzNewBullet::DamageAt(const qzVector3& point) const {
    // The same spot gives the same share on every machine. A square beyond what converts (or not
    // a number) seeds 0 rather than overflow the conversion.
    const float square = Vector3LengthSquared(point);
    const uint32_t seed = std::isfinite(square) && square < 9.0e18f
                              ? static_cast<uint32_t>(static_cast<uint64_t>(square) & 0xFFFFFFFFu)
                              : 0u;
    // The unsigned arithmetic wraps at 2^32 and the division brings r into 0 up to, but not
    // including, 1. Seed 0 gives about 0.236, so the defaults do 2 + 0.236 x 2.5, about 2.59, at
    // full speed and about 2.50 at speed 1450.
    const double r = static_cast<double>(seed * 1664525u + 1013904223u) / 4294967296.0;
    const double amount = (params.baseDamage + r * params.additionalDamage) * params.damageMult /
                          params.velocity * speed;
    return static_cast<float>(amount);
}

void qzNewBullet::OnContact(qzContactInfo* contact) {
    if (hit != 0 || GetManager() == nullptr) {
        contact->keep = 0;
        return;
    }
    // This must come before the damage code: a probe contact shows that world geometry lies in
    // range, not that the bullet has reached it.
    if (ray.GetCategoryBits() == kBulletProbeCategory) {
        probeHit = 1;
        contact->keep = 0;
        return;
    }
    qzEntity* other = contact->otherHandler;
    if (other == nullptr && contact->otherGeometry != nullptr) {
        other = contact->otherGeometry->owner;
    }
    // The attacker's contact is refused without setting hit, so the bullet flies on and can still
    // strike something else.
    if (other != nullptr && other->GetEntityId() == attacker) {
        contact->keep = 0;
        return;
    }
    const qzVector3 point = contact->position;
    const qzVector3 normal = contact->normal;
    if (qzDecalContainer* decals = FindDecalContainer(u"Bullet")) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        decals->AddDecal(point + normal * 1.25f, normal, {5.0f, 5.0f, 2.5f}, RandomFloat(-kPi, kPi),
                         white, white, 10.0f);
    }
    const bool real = contact->otherGeometry != nullptr &&
                      (contact->otherGeometry->GetCategoryBits() & kRealCategory) != 0;
    // Placed before it joins the scene: its start delays are drawn from its position then.
    auto* effect = new qzEffectSystem(real ? params.damageImpactEffect : params.impactEffect, 1);
    qzUpdateOrientationMsg where;
    where.placement = MatrixFromMatrix3Position(ImpactRotation(normal), point);
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    GetManager()->AddEntity(effect);

    qzExtDamageMessageInfo damage;
    damage.damage.attacker = attacker;
    damage.damage.geometry = contact->otherGeometry;
    // Contacts arrive during the cast, before OnUpdate slows the bullet, so the damage uses the
    // speed of the step being flown.
    damage.damage.amount = DamageAt(point);
    damage.damage.kind = params.damageKind;
    damage.damage.forced = 0;
    damage.contactPoint = point;
    damage.contactNormal = normal;
    SendBulletDamage(other, &damage);

    // Further contacts are now turned away at the top, so one bullet damages one target.
    hit = 1;
    contact->keep = 0;
    contact->continuePair = 0;
}

// The caller owns the bullet until a manager takes it. The direction must have unit length, since
// OnUpdate scales it by the distance to fly.
qzNewBullet* CreateBullet(const qzVector3& position, const qzVector3& direction, float,
                          int32_t attacker, const qzBulletParams& params) {
    auto* bullet = new qzNewBullet(params.meshFile);
    bullet->params = params;
    bullet->speed = params.velocity;
    bullet->attacker = attacker;
    bullet->ray.Set(position, direction);
    return bullet;
}

void SendBulletDamage(qzEntity* target, qzExtDamageMessageInfo* record) {
    if (target == nullptr) {
        return;
    }
    // One message or the other goes out, so a receiver that handles both is not damaged twice.
    if (target->HandlesMessage(qzMessages::qzExtDamageMessage.Id())) {
        target->Dispatch(qzMessages::qzExtDamageMessage.Id(), record,
                         static_cast<int32_t>(sizeof(*record)), 0);
        return;
    }
    SendMessageTo(target, qzMessages::qzDamageMessage, &record->damage);
}
