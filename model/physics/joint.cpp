/*
 * Drives library joints through a two-stage connection: bodies are stored first, and the library
 * joint is tied to them only once the attached flag is set. From then on a new pair of bodies
 * reconnects at once. Each successful connection ends in a virtual hook, through which a hinge
 * gives the library its remembered anchor and axis again. Hinge calls do nothing, or return zeros,
 * when there is no library joint.
 */
#include "model/physics/joint.h"

#include "foundation/console.h"
#include "model/physics/body.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_world.h"

#include <cfloat>
#include <cstddef>

using namespace qz::physics;

// The library writes a joint's feedback into this record as its own.
static_assert(sizeof(qzJointFeedback) == sizeof(dJointFeedback));
// The first force and torque take eight doubles, so the second force must start at byte 64 in both
// records.
static_assert(offsetof(qzJointFeedback, force2) == offsetof(dJointFeedback, f2));

namespace {
dBodyID BodyId(qzBody* body) {
    return body != nullptr ? body->GetBodyId() : nullptr;
}
}  // namespace

// Runs after the hinge destructor, so a hinge has left its world's register before its library
// joint is destroyed.
qzJoint::~qzJoint() {
    if (joint_ != nullptr) {
        dJointDestroy(joint_);
    }
}

void qzJoint::Connect() {
    dBodyID first = BodyId(body1_);
    dBodyID second = BodyId(body2_);
    // Compares library handles, and lets two nulls through. On a refusal the joint is detached
    // from its previous bodies too, while body1_ and body2_ keep the refused pair.
    if (first != nullptr && first == second) {
        ConsolePrintf(&g_Console, "qzJoint: a joint cannot connect a body to itself");
        dJointAttach(joint_, nullptr, nullptr);
        return;
    }
    dJointAttach(joint_, first, second);
    AfterConnect();
}

void qzJoint::Attach(qzBody* body1, qzBody* body2) {
    body1_ = body1;
    body2_ = body2;
    if ((flags_ & Attached) && joint_ != nullptr) {
        Connect();
    }
}

void qzJoint::AttachBodies() {
    if (flags_ & Attached) {
        return;
    }
    // Set even without a library joint, so the call counts as made; Attach tests joint_ again for
    // that reason.
    flags_ |= Attached;
    if (joint_ != nullptr) {
        Connect();
    }
}

qzHingeJoint::qzHingeJoint(qzPhysicsWorld* world) {
    if (world == nullptr) {
        return;
    }
    joint_ = dJointCreateHinge(world->GetWorldId(), nullptr);
    dJointSetData(joint_, this);
    world->RegisterJoint(this);
}

qzHingeJoint::~qzHingeJoint() {
    if (world_ != nullptr) {
        world_->UnregisterJoint(this);
    }
}

void qzHingeJoint::Attach(qzBody* body1, qzBody* body2) {
    qzJoint::Attach(body1, body2);
}

void qzHingeJoint::SetAnchor(const qzVector3& anchor) {
    if (joint_ == nullptr) {
        return;
    }
    if (!IsFinite(anchor)) {
        ConsolePrintf(&g_Console, "qzHingeJoint: non-finite anchor refused");
        return;
    }
    // Kept as a world-space point, so a later connection places the hinge there relative to where
    // the bodies are then.
    anchor_ = anchor;
    hasAnchor_ = true;
    dJointSetHingeAnchor(joint_, anchor.x, anchor.y, anchor.z);
}

void qzHingeJoint::AfterConnect() {
    if (hasAnchor_) {
        dJointSetHingeAnchor(joint_, anchor_.x, anchor_.y, anchor_.z);
    }
    if (hasAxis_) {
        dJointSetHingeAxis(joint_, axis_.x, axis_.y, axis_.z);
    }
}

void qzHingeJoint::SetAxis(float x, float y, float z) {
    if (joint_ == nullptr) {
        return;
    }
    if (!IsFinite({x, y, z}) || (x == 0.0f && y == 0.0f && z == 0.0f)) {
        ConsolePrintf(&g_Console, "qzHingeJoint: axis (%g, %g, %g) refused", x, y, z);
        return;
    }
    // Stored as given, not normalised: (0, 2, 0) stays so here, while the library scales its own
    // copy to unit length.
    axis_ = {x, y, z};
    hasAxis_ = true;
    dJointSetHingeAxis(joint_, x, y, z);
}

void qzHingeJoint::SetLimits(const qzHingeLimits& limits) {
    if (joint_ == nullptr) {
        return;
    }
    // Stops are angles in radians. They are not remembered here, unlike the anchor and axis.
    dJointSetHingeParam(joint_, dParamLoStop, limits.enabled ? limits.low : -FLT_MAX);
    dJointSetHingeParam(joint_, dParamHiStop, limits.enabled ? limits.high : FLT_MAX);
}

void qzHingeJoint::GetAnchors(qzVector3& onBody1, qzVector3& onBody2) {
    onBody1 = onBody2 = kZeroVector3;
    if (joint_ == nullptr) {
        return;
    }
    // The same hinge point as seen from each body; the two drift apart by the solver's joint
    // error.
    dVector3 a, b;
    dJointGetHingeAnchor(joint_, a);
    dJointGetHingeAnchor2(joint_, b);
    onBody1 = ToVector3(a);
    onBody2 = ToVector3(b);
}

void qzHingeJoint::GetAxis(qzVector3& out) {
    out = kZeroVector3;
    if (joint_ != nullptr) {
        dVector3 axis;
        dJointGetHingeAxis(joint_, axis);
        out = ToVector3(axis);
    }
}

float qzHingeJoint::GetLowStop() {
    return joint_ != nullptr ? static_cast<float>(dJointGetHingeParam(joint_, dParamLoStop)) : 0.0f;
}

float qzHingeJoint::GetHighStop() {
    return joint_ != nullptr ? static_cast<float>(dJointGetHingeParam(joint_, dParamHiStop)) : 0.0f;
}

void qzContactJoint::Attach(qzBody* body1, qzBody* body2) {
    qzJoint::Attach(body1, body2);
}

bool IsUniversalJoint(const qzJoint* joint) {
    return joint != nullptr && joint->GetJointId() != nullptr &&
           dJointGetType(joint->GetJointId()) == dJointTypeUniversal;
}
