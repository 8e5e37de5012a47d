#include "model/physics/joint.h"
#include "physics_fixture.h"
#include "tests/log_capture.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using BodyTest = PhysicsTest;

void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(BodyTest, InertiaSetters) {
    qzBody body(world.get());
    body.SetMass(5.0f);
    EXPECT_FLOAT_EQ(body.SetSphereInertia(2.0f), 8.0f);
    ExpectNear(body.GetInertiaDiagonal(), {8.0f, 8.0f, 8.0f});

    body.SetMass(12.0f);
    ExpectNear(body.GetInertiaDiagonal(), {8.0f, 8.0f, 8.0f});  // the mass alone changes
    qzVector3 squares;
    qzVector3 returned = body.SetBoxInertia(squares, {1.0f, 1.0f, 1.0f});
    ExpectNear(squares, {4.0f, 4.0f, 4.0f});
    ExpectNear(returned, squares);
    ExpectNear(body.GetInertiaDiagonal(), {8.0f, 8.0f, 8.0f});

    body.SetInertiaDiagonal({1.0f, 2.0f, 3.0f});
    ExpectNear(body.GetInertiaDiagonal(), {1.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(body.GetMass(), 12.0f);
}

// Masses and inertias the library would stop the process over are refused.
TEST_F(BodyTest, UnusableMassIsRefused) {
    qzBody body(world.get());
    body.SetMass(2.0f);
    LogCapture log;
    for (float mass : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        body.SetMass(mass);
        EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
    }
    body.SetSphereInertia(0.0f);
    body.SetInertiaDiagonal({1.0f, -1.0f, 1.0f});
    ExpectNear(body.GetInertiaDiagonal(), {1.0f, 1.0f, 1.0f});
    body.SetQuaternion({0.0f, 0.0f, 0.0f, 0.0f});
    body.SetQuaternion({std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 1.0f});
    qzQuaternion q;
    body.GetQuaternion(q);
    EXPECT_EQ(q, qzQuaternion());
    size_t ours = 0;
    for (const std::u16string& line : log.Lines()) {
        ours += line.starts_with(u"qzBody:");
    }
    EXPECT_EQ(ours, 7u);

    // A body never created takes every call and does nothing.
    qzBody empty;
    empty.SetMass(0.0f);
    empty.AddForce({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(empty.GetPosition(), kZeroVector3);
    EXPECT_FALSE(empty.IsEnabled());
}

TEST_F(BodyTest, NewBodyStartsDisabledAndForceWakesIt) {
    qzBody body(world.get());
    EXPECT_FALSE(body.IsEnabled());
    EXPECT_EQ(body.owner, nullptr);
    EXPECT_EQ(body.flags & qzBody::Tracked, 0u);
    body.AddForce({0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(body.IsEnabled());
    EXPECT_TRUE(body.GetGravityMode());
    body.DisableGravity();
    EXPECT_FALSE(body.GetGravityMode());
}

TEST_F(BodyTest, PoseRoundTrips) {
    qzBody body(world.get());
    qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 0.5f);
    body.SetQuaternion(turn);
    body.SetPosition({1.0f, 2.0f, 3.0f});
    qzMatrix m;
    body.GetTransform(m);
    ExpectNear(MatrixTranslation(m), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(m.m[15], 1.0f);
    qzQuaternion back;
    body.GetQuaternion(back);
    EXPECT_NEAR(back.z, turn.z, 1e-6f);
    EXPECT_NEAR(back.w, turn.w, 1e-6f);

    qzBody other(world.get());
    other.SetTransform(m);
    ExpectNear(other.GetPosition(), {1.0f, 2.0f, 3.0f});
    qzMatrix3 rotation;
    other.GetRotation(rotation);
    EXPECT_NEAR(rotation.m[4], m.m[4], 1e-6f);
}

TEST_F(BodyTest, OffsetBodyPlacesItsCentreOfMassAtTheOffset) {
    qzOffsetBody body(world.get());
    body.offset = {0.0f, 1.0f, 0.0f};
    qzSphereGeometry marker(0.1f);
    body.SetGeometry(&marker);  // the shape sits at the centre of mass
    body.SetPosition({0.0f, 0.0f, 0.0f});
    ExpectNear(marker.GetPosition(), {0.0f, 1.0f, 0.0f});
    ExpectNear(body.GetPosition(), {0.0f, 0.0f, 0.0f});
    ExpectNear(body.referencePosition, {0.0f, 0.0f, 0.0f});
    // Turned half a turn about Z, the centre of mass hangs below the reference point.
    body.SetQuaternion(QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 3.14159265f));
    body.SetPosition({0.0f, 0.0f, 0.0f});
    ExpectNear(marker.GetPosition(), {0.0f, -1.0f, 0.0f}, 1e-5f);
    // SetTransform takes the translation as the centre of mass itself.
    body.SetTransform(MatrixFromTranslation({5.0f, 0.0f, 0.0f}));
    ExpectNear(marker.GetPosition(), {5.0f, 0.0f, 0.0f});
    qzMatrix m;
    body.GetTransform(m);
    ExpectNear(MatrixTranslation(m), {5.0f, -1.0f, 0.0f});
}

// SetPose leaves exactly what SetPosition then SetQuaternion leave, on a body whose centre of
// mass is moved (a car's) and on one whose is not: the origin where it was asked, the shapes
// turned about it.
TEST_F(BodyTest, SetPoseLeavesWhatPositionThenRotationLeave) {
    const qzVector3 position{3.1f, 1.7f, -2.3f};
    const qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 0.6f, 0.8f}, 1.2f);
    for (const qzVector3& centre : {qzVector3{0.0f, -30.0f, 0.0f}, kZeroVector3}) {
        qzVector3 origin[2], shapeAt[2];
        qzQuaternion rotation[2];
        for (int together = 0; together < 2; ++together) {
            qzBody body(world.get());
            qzSphereGeometry shape(0.1f);
            body.SetGeometry(&shape);
            body.SetCenterOfMass(centre);
            body.SetQuaternion(QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.4f));
            if (together == 1) {
                body.SetPose(position, turn);
            } else {
                body.SetPosition(position);
                body.SetQuaternion(turn);
            }
            origin[together] = body.GetPosition();
            shapeAt[together] = shape.GetPosition();
            body.GetQuaternion(rotation[together]);
        }
        ExpectNear(origin[1], position, 1e-4f);
        EXPECT_EQ(origin[1], origin[0]);
        EXPECT_EQ(shapeAt[1], shapeAt[0]);
        EXPECT_EQ(rotation[1].w, rotation[0].w);
        EXPECT_EQ(rotation[1].x, rotation[0].x);
    }
    // An unusable rotation is refused with its line; the position is still taken.
    qzBody body(world.get());
    LogCapture log;
    body.SetPose(position, {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(log.Lines().size(), 1u);
    ExpectNear(body.GetPosition(), position);
}

// A bar whose centre of mass is moved to one end balances on a support under that end, and
// tips off the same support when its centre of mass is in the middle.
TEST_F(BodyTest, CentreOfMassDecidesWhereABarBalances) {
    qzBoxGeometry support({0.05f, 0.5f, 0.5f});
    support.SetPosition({1.0f, 0.0f, 0.0f});
    support.AddToWorld(world.get());
    auto tilt = [&](const qzVector3& centre) {
        qzBody bar(world.get());
        qzBoxGeometry shape({1.5f, 0.05f, 0.2f});
        bar.SetGeometry(&shape);
        bar.SetMass(1.0f);
        qzVector3 squares;
        bar.SetBoxInertia(squares, {1.5f, 0.05f, 0.2f});
        bar.SetPosition({0.0f, 0.55f, 0.0f});
        bar.SetCenterOfMass(centre);
        // The shape and the body's origin stay where they were.
        ExpectNear(bar.GetPosition(), {0.0f, 0.55f, 0.0f});
        ExpectNear(shape.GetPosition(), {0.0f, 0.55f, 0.0f});
        qzVector3 stored;
        bar.GetCenterOfMass(stored);
        EXPECT_EQ(stored, centre);
        shape.AddToWorld(world.get());
        bar.Enable();
        Tick(90);
        qzQuaternion q;
        bar.GetQuaternion(q);
        return 2.0f * std::asin(std::min(1.0f, std::fabs(q.z)));
    };
    EXPECT_LT(tilt({1.0f, 0.0f, 0.0f}), 0.05f);
    EXPECT_GT(tilt({0.0f, 0.0f, 0.0f}), 0.3f);
}

TEST_F(BodyTest, HingeLimits) {
    qzHingeJoint hinge(world.get());
    hinge.SetLimits({false, -1.0f, 1.0f});
    EXPECT_EQ(hinge.GetLowStop(), -FLT_MAX);
    EXPECT_EQ(hinge.GetHighStop(), FLT_MAX);
    hinge.SetLimits({true, -0.5f, 0.25f});
    EXPECT_FLOAT_EQ(hinge.GetLowStop(), -0.5f);
    EXPECT_FLOAT_EQ(hinge.GetHighStop(), 0.25f);
    EXPECT_FALSE(IsUniversalJoint(&hinge));
    LogCapture log;
    hinge.SetAxis(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(log.Lines().size(), 1u);
}

// A pendulum on a hinge to the world keeps its distance from the anchor once attached.
TEST_F(BodyTest, HingeHoldsOnlyOnceAttached) {
    qzBody bob(world.get());
    bob.SetPosition({1.0f, 0.0f, 0.0f});
    bob.Enable();
    qzHingeJoint hinge(world.get());
    hinge.Attach(&bob, nullptr);
    hinge.SetAnchor({0.0f, 0.0f, 0.0f});
    hinge.SetAxis(0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(hinge.GetFlags() & qzJoint::Attached);
    Tick(10);
    EXPECT_LT(bob.GetPosition().y, -0.1f);  // nothing held it

    bob.SetPosition({1.0f, 0.0f, 0.0f});
    bob.SetLinearVel(kZeroVector3);
    hinge.AttachBodies();  // the anchor and axis given before hold from here
    for (int i = 0; i < 60; ++i) {
        Tick();
        EXPECT_NEAR(Vector3Length(bob.GetPosition()), 1.0f, 0.01f);
    }
    EXPECT_LT(bob.GetPosition().y, -0.5f);  // it swung down on the hinge
    qzVector3 onBob, onWorld;
    hinge.GetAnchors(onBob, onWorld);
    ExpectNear(onBob, onWorld, 0.01f);
    qzVector3 axis;
    hinge.GetAxis(axis);
    ExpectNear(axis, {0.0f, 0.0f, 1.0f});

    // Once attached, Attach reconnects at once: detached, the bob falls freely.
    hinge.Attach(nullptr, nullptr);
    float before = bob.GetPosition().y;
    bob.SetLinearVel(kZeroVector3);
    Tick(30);
    EXPECT_LT(bob.GetPosition().y, before - 0.5f);
}

}  // namespace
