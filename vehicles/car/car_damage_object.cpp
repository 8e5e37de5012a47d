// Doors and loose parts of a damaged car.
#include "model/mesh/advanced_mesh.h"
#include "model/physics/physics_world.h"
#include "vehicles/car/car.h"

#include <algorithm>
#include <cmath>

namespace {

// Simulates doors and loose parts as hinged pieces that swing between two angle stops and, once
// off the car, fall freely. SetUp comes first and chooses the hinge axis, stops and hit points.
// UpdateDamageObjects then steps each part with the car's local deceleration, poses its submesh
// and moves its hinge sphere. OnContact feeds knocks into the same angular velocity, which the
// next Step turns into angle.
constexpr float kHalfPi = 1.57079632679f;

// Zero stays zero, so a part exactly at its rest angle gets no pull from this term.
float Sign(float value) {
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

}  // namespace

qzCar::DamageObject::~DamageObject() {
    // The sphere leaves the physics world as it is deleted.
    hingeSphere.reset();
}

void qzCar::DamageObject::SetUp(qzCar* owner, int32_t node, const qzVector3& nodePosition,
                                const qzQuaternion& nodeRotation, const qzVector3& pivotOffset,
                                bool door, qzPhysicsWorld* world) {
    car = owner;
    nodeIndex = node;
    restRotation = nodeRotation;
    worldRotation = nodeRotation;
    angle = angularVelocity = restAngle = 0.0f;
    isDoor = door;
    const qzVector3 pivot =
        nodePosition + Vector3Rotate(pivotOffset, QuaternionToMatrix(nodeRotation));
    worldPosition = pivot;
    if (door) {
        hingeAxis = {0.0f, 1.0f, 0.0f};
        hitPoints = 2.0f;
        if (world != nullptr) {
            hingeSphere = std::make_unique<qzSphereGeometry>(1.0f);
            hingeSphere->flags |= qzGeometry::Yielding | qzGeometry::Active;
            hingeSphere->SetCategoryBits(16);
            hingeSphere->SetCollideBits(1);
            // The sphere points back at this object, so the object must keep its address and
            // outlive the sphere.
            hingeSphere->owner = this;
            hingeSphere->SetPosition(pivot);
            hingeSphere->AddToWorld(world);
        }
    } else {
        hingeAxis = {1.0f, 0.0f, 0.0f};
        hitPoints = 0.5f;
    }
    // The side of the pivot decides which way the part opens. A door with pivotOffset.x = -0.8
    // gets the range -1.57 to 0; an offset of 0 pins both stops at 0.
    const float s = door ? pivotOffset.x : -pivotOffset.z;
    const float limit = Sign(s) * kHalfPi;
    if (limit > 0.0f) {
        minAngle = 0.0f;
        maxAngle = limit;
    } else {
        minAngle = limit;
        maxAngle = 0.0f;
    }
}

void qzCar::DamageObject::Step(float dt, const qzVector3& a) {
    if (FallenOff()) {
        velocity += qzVector3{0.0f, -98.1f, 0.0f} * dt;
        worldPosition += velocity * dt;
        return;
    }
    // A door follows sideways deceleration alone, while other parts also get a constant pull of 2
    // towards the rest angle.
    const float target = isDoor ? a.x * -0.2f : a.z * 0.05f - Sign(angle - restAngle) * 2.0f;
    angularVelocity += (target - angularVelocity) * std::clamp(0.5f * dt, 0.0f, 1.0f);
    angle += angularVelocity * dt;
    // Kept from before the stops change it, because the damage depends on the arrival speed. A
    // door arriving at 5 loses 25 * 0.01 = 0.25 of its 2 hit points.
    const float w = angularVelocity;
    if (angle < minAngle) {
        angle = minAngle;
        if (isDoor) {
            angularVelocity = 0.0f;
            hitPoints -= w * w * 0.01f;
        } else if (w < 0.0f) {
            angularVelocity = -0.6f * w;
        }
    } else if (angle > maxAngle) {
        angle = maxAngle;
        if (isDoor) {
            angularVelocity = 0.0f;
            hitPoints -= w * w * 0.01f;
        } else if (w > 0.0f) {
            // Only this stop wears a loose part: arriving at 5 costs 3 * 3 * 0.01 = 0.09 and sends
            // it back at -3.
            hitPoints -= (0.6f * w) * (0.6f * w) * 0.01f;
            angularVelocity = -0.6f * w;
        }
    }
}

void qzCar::DamageObject::OnContact(qzContactInfo* contact) {
    if (car == nullptr) {
        return;
    }
    const qzMatrix body = car->GetBodyMatrix(false, false, false);
    // The rotation's inverse is its transpose: the normal in the car's frame.
    const qzVector3 local{Vector3Dot(contact->normal, MatrixGetColumn0(body)),
                          Vector3Dot(contact->normal, MatrixGetColumn1(body)),
                          Vector3Dot(contact->normal, MatrixAxisZ(body))};
    const float s = Sign(local.z);
    // The rest angle is the upper stop when the part opens towards negative angles, so the push
    // changes sign with the opening direction.
    if (restAngle == maxAngle) {
        angularVelocity += s * contact->depth;
    } else {
        angularVelocity -= s * contact->depth;
    }
}

void qzCar::UpdateDamageObjects(float dt, const qzVector3& localDeceleration) {
    qzStaticMesh* mesh = currentModel_ != nullptr ? currentModel_->mesh.get() : nullptr;
    const qzMatrix body = GetBodyMatrix(false, false, false);
    const qzQuaternion bodyRotation = GetQuaternion();
    for (auto& object : damageObjects_) {
        object->Step(dt, localDeceleration);
        if (object->FallenOff()) {
            if (object->hingeSphere != nullptr) {
                object->hingeSphere.reset();  // a fallen door no longer takes knocks
            }
            // Skips the placement below, which would put the falling part back on the car.
            continue;
        }
        qzQuaternion pose = QuaternionMultiply(
            QuaternionFromAxisAngle(object->hingeAxis, object->angle), object->restRotation);
        qzVector3 local;
        if (mesh != nullptr && object->nodeIndex >= 0 &&
            static_cast<size_t>(object->nodeIndex) < mesh->submeshes.size()) {
            qzSubmesh& submesh = mesh->submeshes[static_cast<size_t>(object->nodeIndex)];
            submesh.rotation = pose;
            local = submesh.position;
        }
        object->worldPosition = body.TransformPoint(local);
        object->worldRotation = QuaternionMultiply(pose, bodyRotation);
        // Refreshed while the part is attached, so its free fall starts with the car's motion.
        object->velocity = GetLinearVel();
        if (object->hingeSphere != nullptr) {
            object->hingeSphere->SetPosition(object->worldPosition);
        }
    }
}
