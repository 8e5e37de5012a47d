/*
 * Answers "what does this ray hit first" and "is the target in sight" with one shared ray. A cast
 * resets the depth, collides the ray with the static world and then with the target, and the
 * contact handler keeps the nearest contact of both. The two casters at the end aim the ray, cast
 * it and use the result at once, since the next query overwrites it.
 */
#include "effects/world/view_ray.h"

#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "vehicles/drivers/ai_driver.h"
#include "world/visibility/racing_scene.h"

#include <memory>

namespace {

std::unique_ptr<qzViewRay>& SharedRay() {
    static std::unique_ptr<qzViewRay> ray;
    return ray;
}

}  // namespace

qzViewRay::qzViewRay(const qzCameraOwner* owningLevel)
    : qzRayGeometry(kLength), level(owningLevel) {
    flags |= Yielding | Active;
    SetCategoryBits(16);
    SetCollideBits(0xFFFFFFFFu);
    owner = this;
}

// Making a ray for another level destroys the previous one, so a pointer from an earlier call must
// not be kept across calls.
qzViewRay* qzViewRay::ForLevel(const qzCameraOwner* owningLevel) {
    std::unique_ptr<qzViewRay>& ray = SharedRay();
    if (!ray || ray->level != owningLevel) {
        ray = std::make_unique<qzViewRay>(owningLevel);
    }
    return ray.get();
}

void qzViewRay::Release() {
    SharedRay().reset();
}

bool qzViewRay::Cast(float length) {
    nearestDepth = kNoHit;
    SetLength(length);
    SetParams(false, false);
    if (qzGeometry* walls = level != nullptr ? level->StaticWorld() : nullptr) {
        CollideWith(walls);
    }
    // Both collisions compete for the same nearestDepth: with a wall at 30, a target at 40 changes
    // nothing and the answer is false, while one at 20 replaces the wall and gives true. The depth
    // test is needed because nearestGeometry may still hold the same target from an earlier cast.
    if (target != nullptr) {
        qzGeometry* asked = target;
        CollideWith(asked);
        target = nullptr;
        return nearestDepth < kNoHit && nearestGeometry == asked;
    }
    return nearestDepth < kNoHit;
}

void qzViewRay::OnCollisionCull(qzCollisionInfo* info) {
    info->keep = 1;
}

void qzViewRay::OnContact(qzContactInfo* contact) {
    if (contact->depth < nearestDepth) {
        // The ray can be on either side of the contact, so the other side is the geometry that was
        // hit.
        nearestGeometry = contact->geometry == this ? contact->otherGeometry : contact->geometry;
        nearestPoint = contact->position;
        nearestNormal = contact->normal;
        nearestDepth = contact->depth;
    }
}

namespace {

// The visibility tools' probes go through the level's own ray.
bool CastForVisibility(qzLevelMLP* level, const qzVector3& origin, const qzVector3& direction,
                       float length, qzVisRayHit& hit) {
    auto* owner = dynamic_cast<qzCameraOwner*>(level);
    if (owner == nullptr) {
        return false;
    }
    qzViewRay* ray = qzViewRay::ForLevel(owner);
    ray->Set(origin, direction);
    if (!ray->Cast(length)) {
        return false;
    }
    hit.point = ray->nearestPoint;
    hit.normal = ray->nearestNormal;
    hit.distance = ray->nearestDepth;
    return true;
}

// The combat drivers' line of sight: the ray must meet the target before the static world.
bool CastForCombatDriver(qzLevelMLP* level, const qzVector3& origin, const qzVector3& direction,
                         float length, qzGeometry* target) {
    auto* owner = dynamic_cast<qzCameraOwner*>(level);
    if (owner == nullptr) {
        return true;  // no static world to hide behind
    }
    qzViewRay* ray = qzViewRay::ForLevel(owner);
    ray->Set(origin, direction);
    // Set before every cast, because Cast clears it.
    ray->target = target;
    return ray->Cast(length);
}

}  // namespace

void RegisterVisibilityRay() {
    SetVisRayCaster(&CastForVisibility);
}

void RegisterCombatDriverSight() {
    SetAISightCaster(&CastForCombatDriver);
}
