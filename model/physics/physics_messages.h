// The messages of the physics layer and their payloads.
//
// Owners of geometries (cars, characters, projectiles, props) hear about their collisions by
// message. During a collision pass the world asks each owner whether a candidate pair may be
// tested (`qzCollisionCull`), tells it that two geometries touch (`qzCollision`), and hands it
// every contact point to veto or edit (`qzContact`); triangle meshes ask about each triangle
// (`qzTriangleContact`). After the step, owners that handle `qzPhysicsForce` receive the force
// each of their contact joints applied. Every payload is sent by pointer with its real size;
// handlers veto by clearing `keep` and may edit the record in place, and the sender reads the
// record back. The records never leave the process.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/vector3.h"

#include <cstdint>

class qzBody;
class qzContactJoint;
class qzGeometry;

// Payload of qzCollisionCull and qzCollision.
struct qzCollisionInfo {
    qzGeometry* geometry = nullptr;       // the receiving owner's geometry
    qzGeometry* otherGeometry = nullptr;  // the geometry it meets
    uint8_t keep = 1;                     // cleared by the handler to veto
};

// Payload of qzContact: one contact point as one side sees it.
struct qzContactInfo {
    // The defaults below; registers the message's name on first use.
    qzContactInfo();

    qzGeometry* geometry = nullptr;
    qzGeometry* otherGeometry = nullptr;
    // This side's body; the value the handler leaves decides the contact joint.
    qzBody* body = nullptr;
    qzBody* otherBody = nullptr;
    qzEntity* handler = nullptr;
    qzEntity* otherHandler = nullptr;
    qzVector3 position;
    // Moving this side's geometry along the normal by `depth` separates the pair.
    qzVector3 normal;
    float depth = 0.0f;
    uint8_t keep = 1;
    // Cleared together with `keep` to drop the pair's remaining contacts as well.
    uint8_t continuePair = 1;
    // 1: this side's body takes no part in the contact joint.
    int32_t ignoreResponse = 0;
    // Nonzero: the other side's body takes no part in the contact joint.
    uint8_t soleResponse = 0;
    qzVector3 frictionDirection;  // all zero = none
    float mu = 100.0f;
    float mu2 = 100.0f;  // carried, never used by the surface
    float slip1 = 0.0f;
    float slip2 = 0.0f;
    float softErp = 0.0f;
    float softCfm = 0.0f;
    float bounce = 0.0f;
    float bounceVelocity = 0.0f;
};

// Payload of qzTriangleContact: a triangle of a mesh is about to be tested against a geometry.
struct qzTriangleContactInfo {
    qzGeometry* geometry = nullptr;  // the receiving handler's geometry
    qzGeometry* otherGeometry = nullptr;
    qzEntity* handler = nullptr;
    qzEntity* otherHandler = nullptr;
    int32_t triangle = 0;  // index in the triangle mesh
    uint8_t keep = 1;      // 0 = leave this triangle out of the test
};

// Payload of qzPhysicsForce: what one contact joint did in the step just taken.
struct qzPhysicsForceInfo {
    qzContactJoint* joint = nullptr;
    float stepLength = 0.0f;
    qzVector3 force1;   // on the joint's first body
    qzVector3 torque1;  // on the joint's first body
    qzVector3 force2;   // on the second body (zero when it has none)
    qzVector3 torque2;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzCollisionInfo> qzCollisionCull{"qzCollisionCull"};
inline constexpr qzMessageKind<qzCollisionInfo> qzCollision{"qzCollision"};
inline constexpr qzMessageKind<qzContactInfo> qzContact{"qzContact"};
inline constexpr qzMessageKind<qzTriangleContactInfo> qzTriangleContact{"qzTriangleContact"};
inline constexpr qzMessageKind<qzPhysicsForceInfo> qzPhysicsForce{"qzPhysicsForce"};
}  // namespace qzMessages
