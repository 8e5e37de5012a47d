// Rigid bodies: what moves in a physics world.
//
// A `qzBody` wraps one rigid body of a `qzPhysicsWorld` and gives cars, characters, aircraft
// and props one interface for pose, velocities, mass and forces in the engine's math types.
// Bodies are usually members of their owning object, built empty and created in the world
// later:
//
//     chassis.Create(world);           // starts disabled
//     chassis.owner = car;
//     chassis.SetGeometry(hull);
//     chassis.SetMass(1200.0f);
//     chassis.SetBoxInertia(lengths, halfExtents);
//     chassis.flags |= qzBody::Tracked;  // the world repairs bad states and puts it to rest
//     chassis.AddForce(push);            // wakes it
//
// A body whose centre of mass is moved (`SetCenterOfMass`) keeps the library's body at the
// centre of mass and its shapes where they were; its pose getters and setters keep speaking of
// the body's own origin. `qzOffsetBody` does the same for a reference point its owner chooses.
// Getters return copies. Rotations and masses the library cannot take (zero or non-finite
// quaternions, non-positive masses, inertia that is not positive definite) are refused with a
// console line. Every operation on a body that was never created does nothing. Main thread
// only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/physics_ids.h"

#include <cstdint>
#include <functional>
#include <utility>

class qzGeometry;
class qzPhysicsWorld;

class qzBody {
public:
    // Flags.
    static constexpr uint32_t Tracked = 0x01;

    qzBody() = default;
    explicit qzBody(qzPhysicsWorld* world);
    virtual ~qzBody();
    qzBody(const qzBody&) = delete;
    qzBody& operator=(const qzBody&) = delete;

    // Makes the library's body in the world, disabled, untracked, without geometry or owner.
    void Create(qzPhysicsWorld* world);

    virtual void SetGeometry(qzGeometry* geometry);
    virtual qzGeometry* GetGeometry();
    virtual void SetLinearVel(const qzVector3& velocity);
    // The velocity of a point given in the body's frame.
    virtual qzVector3 GetRelPointVel(qzVector3& out, const qzVector3& bodyPoint);
    virtual qzVector3 GetLinearVel();
    virtual qzVector3 GetPointVel(qzVector3& out, const qzVector3& worldPoint);
    virtual void SetAngularVel(const qzVector3& velocity);
    virtual qzVector3 GetAngularVel();
    virtual void SetPosition(const qzVector3& position);
    virtual qzVector3 GetPosition();
    virtual void SetQuaternion(const qzQuaternion& rotation);
    // Position and rotation at once: what SetPosition then SetQuaternion leave on a body (not
    // an offset body), with one update of the library's body less.
    void SetPose(const qzVector3& position, const qzQuaternion& rotation);
    virtual void GetQuaternion(qzQuaternion& out);
    virtual void GetTransform(qzMatrix& out);
    virtual void GetRotation(qzMatrix3& out);
    virtual void SetTransform(const qzMatrix& transform);
    virtual void SetRotation(const qzMatrix3& rotation);
    // Mass operations change the named entries of the mass record and keep the rest.
    virtual void SetMass(float mass);
    virtual float GetMass();
    virtual void SetCenterOfMass(const qzVector3& centre);
    virtual void GetCenterOfMass(qzVector3& out);
    // Solid box inertia; out = the squared full lengths. Returns out.
    virtual qzVector3 SetBoxInertia(qzVector3& out, const qzVector3& halfExtents);
    // Solid sphere inertia; returns the diagonal entry.
    virtual float SetSphereInertia(float radius);
    // Diagonal entries mass / 12 times v.
    virtual void SetInertiaDiagonal(const qzVector3& v);
    virtual void AddTorque(const qzVector3& torque);
    virtual void AddRelTorque(const qzVector3& torque);
    virtual void AddForceAtPos(const qzVector3& force, const qzVector3& worldPosition);
    // Also wakes the body.
    virtual void AddForce(const qzVector3& force);
    virtual void AddRelForceAtPos(const qzVector3& bodyForce, const qzVector3& worldPosition);
    virtual void AddRelForce(const qzVector3& force);
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled();
    virtual bool GetGravityMode();
    virtual void EnableGravity();
    virtual void DisableGravity();
    // Whether a body-to-body contact with the other body is dropped.
    virtual bool IgnoresContactWith(qzBody* other);

    qzPhysicsWorld* GetWorld() const { return world_; }
    dxBody* GetBodyId() const { return body_; }
    // The inertia tensor's diagonal (for tests and tools).
    qzVector3 GetInertiaDiagonal();

    qzEntity* owner = nullptr;
    uint32_t flags = 0;

protected:
    // The library's body position and rotation (of the centre of mass).
    qzVector3 CentrePosition() const;
    void SetCentrePosition(const qzVector3& position);
    // A body-frame vector turned into the world frame.
    qzVector3 RotateToWorld(const qzVector3& v) const;
    void SetRotationRows(const float* rows);
    // During a collision pass of the body's world: queues the call for the end of the pass
    // and returns true. Outside a pass (nearly always) no call object is made, so a setter
    // costs no allocation.
    template <class Call>
    bool DeferDuringPass(Call&& call) {
        if (!InPass()) {
            return false;
        }
        Defer(std::function<void()>(std::forward<Call>(call)));
        return true;
    }
    bool InPass() const;
    void Defer(std::function<void()> call);

    qzVector3 centre_;  // body-frame centre of mass

private:
    friend class qzPhysicsWorld;
    friend class qzGeometry;

    // The world is going: forget the library's body without touching the world.
    void LeaveDestroyedWorld();
    // Writes the mass record when the library accepts it.
    bool WriteMass(const void* mass, const char* what);

    qzGeometry* geometry_ = nullptr;
    qzPhysicsWorld* world_ = nullptr;
    dxBody* body_ = nullptr;
};

// A body whose pose is given for a reference point; `offset` (body frame) leads from that
// point to the centre of mass.
class qzOffsetBody : public qzBody {
public:
    qzOffsetBody() = default;
    explicit qzOffsetBody(qzPhysicsWorld* world);

    void SetPosition(const qzVector3& position) override;
    qzVector3 GetPosition() override;
    void GetTransform(qzMatrix& out) override;
    // The translation is taken as the centre of mass, without the offset.
    void SetTransform(const qzMatrix& transform) override;

    qzVector3 referencePosition;  // the last result of GetPosition
    qzVector3 offset;
};
