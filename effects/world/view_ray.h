// The view ray: the level's shared ray query. What does a ray from a point in a direction hit
// first in the static world, and can a point see a given object?
//
//     qzViewRay* ray = qzViewRay::ForLevel(level);
//     ray->Set(eye, Vector3Normalize(target - eye));
//     ray->target = targetGeometry;                  // ask for line of sight to it
//     if (ray->Cast(1.1f * Vector3Length(target - eye))) { ...nothing in between... }
//     // without a target: true when the static world was met; nearestPoint, nearestNormal,
//     // nearestDepth and nearestGeometry describe the first hit
//
// The ray is in no collision space: it collides only when Cast asks, with the level's static
// world (and the target, when one is set). Cast clears the target whatever the outcome; a cast
// that hits nothing leaves the last hit's point, normal and geometry as they were and reads a
// depth of 1e9. Every query overwrites the last result, so a caller reads it right after its
// own Cast.
//
// Decisions:
// - One ray per level: the level runtime is built below this folder, so the ray is made for a
//   level on first use (`ForLevel`) and replaced when another level asks; the static world is
//   asked of the level at every cast.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"

#include <cstdint>

class qzCameraOwner;

class qzViewRay : public qzRayGeometry, public qzEntity {
    QZ_CLASS(qzViewRay, qzEntity, QZ_ON(qzMessages::qzCollisionCull, OnCollisionCull),
             QZ_ON(qzMessages::qzContact, OnContact))
public:
    static constexpr float kLength = 50000.0f;
    static constexpr float kNoHit = 1e9f;

    // `level` gives the static world at each cast; null casts meet nothing but the target.
    explicit qzViewRay(const qzCameraOwner* level);

    // The ray of the level, made on first use.
    static qzViewRay* ForLevel(const qzCameraOwner* level);
    // Lets go of the shared ray (at shut-down).
    static void Release();

    bool Cast(float length);

    void OnCollisionCull(qzCollisionInfo* info);
    void OnContact(qzContactInfo* contact);

    const qzCameraOwner* level = nullptr;
    qzGeometry* nearestGeometry = nullptr;
    qzVector3 nearestPoint;
    qzVector3 nearestNormal;
    float nearestDepth = kNoHit;
    qzGeometry* target = nullptr;
};

// Hands the level's view ray to the visibility tools' node generation (start-up).
void RegisterVisibilityRay();
// Hands it to the combat drivers, which look for their targets along it (start-up).
void RegisterCombatDriverSight();
