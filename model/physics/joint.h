// Joints between bodies: hinges for attached parts, and the records of contact joints.
//
// A `qzJoint` wraps one joint of the physics library with the bodies it connects. The first
// connection is made by `AttachBodies`; later `Attach` calls reconnect at once:
//
//     qzHingeJoint* door = new qzHingeJoint(world);
//     door->Attach(&car->chassis, &doorBody);
//     door->SetAnchor(hingePoint);
//     door->SetAxis(0, 1, 0);
//     door->SetLimits({true, -1.2f, 0.0f});
//     door->AttachBodies();
//
// `qzContactJoint` is the record type of the world's pool of contact joints (physics_world.h):
// the collision pass fills it, the step reports its forces (`qzPhysicsForce`) to its listeners
// and empties it. A joint outlives neither its world nor its bodies in the library: when the
// world goes first the wrapper forgets its joint. Main thread only.
//
// A hinge applies its anchor and axis again when it connects: the library forgets them while
// no body is attached, which setting them before `AttachBodies` would otherwise hit.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/vector3.h"
#include "model/physics/physics_ids.h"

#include <cstdint>
#include <vector>

class qzBody;
class qzGeometry;
class qzPhysicsWorld;

// Force and torque on each body, filled by the library during the step when asked for.
struct qzJointFeedback {
    double force1[4];
    double torque1[4];
    double force2[4];
    double torque2[4];
};

class qzJoint {
public:
    static constexpr uint8_t Attached = 0x01;

    qzJoint() = default;
    virtual ~qzJoint();
    qzJoint(const qzJoint&) = delete;
    qzJoint& operator=(const qzJoint&) = delete;

    // Stores the bodies; reconnects the library's joint when already attached.
    virtual void Attach(qzBody* body1, qzBody* body2);
    // Connects the stored bodies, once.
    void AttachBodies();

    qzBody* GetBody1() const { return body1_; }
    qzBody* GetBody2() const { return body2_; }
    qzGeometry* GetGeometry1() const { return geometry1_; }
    qzGeometry* GetGeometry2() const { return geometry2_; }
    dxJoint* GetJointId() const { return joint_; }
    uint8_t GetFlags() const { return flags_; }
    const qzJointFeedback& GetFeedback() const { return feedback_; }

    // Message targets told of this joint's forces (contact joints only).
    std::vector<qzEntity*> listeners;

protected:
    // Connects the library's joint to the stored bodies.
    void Connect();
    // Called after each connection: the library forgets frame data set while unconnected.
    virtual void AfterConnect() {}

    dxJoint* joint_ = nullptr;
    qzJointFeedback feedback_{};
    qzBody* body1_ = nullptr;
    qzBody* body2_ = nullptr;
    qzGeometry* geometry1_ = nullptr;
    qzGeometry* geometry2_ = nullptr;
    uint8_t flags_ = 0;
    qzPhysicsWorld* world_ = nullptr;  // the world that knows this joint, for hinges

private:
    friend class qzPhysicsWorld;
};

struct qzHingeLimits {
    bool enabled = false;
    float low = 0.0f;
    float high = 0.0f;
};

class qzHingeJoint : public qzJoint {
public:
    explicit qzHingeJoint(qzPhysicsWorld* world);
    ~qzHingeJoint() override;

    void Attach(qzBody* body1, qzBody* body2) override;
    void SetAnchor(const qzVector3& anchor);
    // A zero or non-finite axis is refused.
    void SetAxis(float x, float y, float z);
    // Hinges turn about one axis only.
    void SetSecondAxis(float, float, float) {}
    // Disabled limits put the stops at minus and plus the largest finite float.
    void SetLimits(const qzHingeLimits& limits);
    void GetAnchors(qzVector3& onBody1, qzVector3& onBody2);
    void GetAxis(qzVector3& out);
    // The stops as the library holds them (for tests and tools).
    float GetLowStop();
    float GetHighStop();

protected:
    void AfterConnect() override;

private:
    // The anchor and axis last given, applied again on each connection: the library keeps
    // them only while the joint is connected to a body.
    bool hasAnchor_ = false;
    bool hasAxis_ = false;
    qzVector3 anchor_;
    qzVector3 axis_;
};

// One record of a world's contact-joint pool.
class qzContactJoint : public qzJoint {
public:
    qzContactJoint() = default;
    void Attach(qzBody* body1, qzBody* body2) override;

private:
    friend class qzPhysicsWorld;
};

// Whether the joint is the library's universal joint.
bool IsUniversalJoint(const qzJoint* joint);
