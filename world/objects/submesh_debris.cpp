// Submesh debris: one node of a damage model as a piece. Kept apart from the whole-object piece
// because the model's mesh records and the world's placed-object records are separate worlds.
#include "world/objects/debris_piece.h"

#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_world.h"

#include <algorithm>
#include <cmath>

// Everything the piece needs is read from `submesh` here without a null test, so the node must
// exist at this point. Its `position` must still be relative to the object, because `place` adds
// the object's own position to it.
qzSubmeshDebris::qzSubmeshDebris(qzPhysicsWorld* physics, qzEntity* owner,
                                 const qzVector3& objectPosition,
                                 const qzQuaternion& objectRotation, uint8_t mayCollide,
                                 qzSubmesh* submesh)
    : qzDebrisPiece(physics), submesh(submesh) {
    SetUpGeometry(owner);
    const qzVector3 half = submesh->box.halfExtents;
    // A flat part can have a half extent of 0 on one axis; the floor of 0.01 gives the collision
    // box some thickness. The inertia below uses the unclamped `half`.
    geometry->SetHalfExtents(
        {std::max(half.x, 0.01f), std::max(half.y, 0.01f), std::max(half.z, 0.01f)});
    if (DebrisSwitch(u"DebrisCollision") != 0 && mayCollide != 0) {
        physics->AddGeometry(geometry.get());
    }
    collides = mayCollide;
    body->SetGeometry(geometry.get());
    body->offset = Vector3Subtract(submesh->box.centre, submesh->position);

    const qzPropertyList properties(submesh->properties, u"");
    const float mass = properties.Get(u"Mass").GetFloat(100.0f);
    const float forceScale = properties.Get(u"ForceScale").GetFloat(0.0f);
    const float torqueScale = properties.Get(u"TorqueScale").GetFloat(0.0f);
    // A missing "Mass" gives 100, and so does a zero or negative one.
    body->SetMass(mass > 0.0f ? mass : 100.0f);
    // The sphere's radius is the box's half diagonal: half extents of (3, 4, 0) give 5.
    const float squared = Vector3LengthSquared(half);
    body->SetSphereInertia(squared > 1e-5f ? std::sqrt(squared) : 0.0f);

    qzVector3 direction = submesh->box.centre;
    // A box centred on the model's origin points nowhere; its direction stays zero, and so does
    // the force.
    if (Vector3LengthSquared(direction) > 0.0f) {
        Vector3Normalize(direction);
    }
    body->AddForce(Vector3Scale(direction, forceScale));

    const qzMatrix rotation = QuaternionToMatrix(objectRotation);
    const qzVector3 place = Vector3Add(objectPosition, Vector3Rotate(submesh->position, rotation));
    if (torqueScale != 0.0f) {
        // A spin that depends only on where the piece starts, so a replay repeats it.
        uint32_t seed = static_cast<uint32_t>(
            static_cast<int64_t>(static_cast<double>(Vector3LengthSquared(place))));
        // A piece at (3, 4, 0) has seed 25; the first step makes it 1055517348, and the component
        // is -100 + 24 = -76. Each component lies between -100 and -50, so the vector normalised
        // below cannot be zero.
        float components[3];
        for (float& component : components) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t s = static_cast<int32_t>(seed);
            // The value is negated after widening to double, since the lowest int32 has no
            // positive counterpart in 32 bits.
            const double a = s >= 0 ? static_cast<double>(s) : -static_cast<double>(s);
            component = static_cast<float>(-100.0 - std::trunc(a * (-100.0 / 4294967296.0)));
        }
        qzVector3 torque{components[0], components[1], components[2]};
        Vector3Normalize(torque);
        body->AddTorque(Vector3Scale(torque, torqueScale));
    }
    if (DebrisSwitch(u"ForceCompatibility") != 0) {
        body->AddForce(Vector3Scale({RandomFloat(-1, 1), RandomFloat(0.5f, 1), RandomFloat(-1, 1)},
                                    5000000.0f / 7.0f));
        body->AddTorque(Vector3Scale({RandomFloat(-1, 1), RandomFloat(-1, 1), RandomFloat(-1, 1)},
                                     10000000.0f));
    }
    body->SetQuaternion(objectRotation);
    body->SetPosition(place);
    body->owner = owner;
    body->Enable();
    life = kLife;
    Update(0.0f);
}

// Copies the body's pose back to the node. The body lives in world space, so from here on
// `submesh->position` is a world position, no longer the offset from the object that the
// constructor read.
void qzSubmeshDebris::CarryPart() {
    if (submesh == nullptr) {
        return;  // the damage model has gone
    }
    submesh->position = body->GetPosition();
    body->GetQuaternion(submesh->rotation);
}
