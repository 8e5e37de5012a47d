#include "foundation/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/matrix.h"
#include "math_test_support.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

// q v q^-1 with the engine's product (QuaternionMultiply(a, b) = b a).
qzVector3 RotateByQuaternion(const qzQuaternion& q, const qzVector3& v) {
    qzQuaternion pure{v.x, v.y, v.z, 0.0f};
    qzQuaternion r = QuaternionMultiply(QuaternionMultiply(QuaternionConjugate(q), pure), q);
    return {r.x, r.y, r.z};
}

TEST(Quaternion, DefaultIsIdentity) {
    EXPECT_EQ(qzQuaternion(), (qzQuaternion{0, 0, 0, 1}));
    qzQuaternion q{1, 2, 3, 4};
    QuaternionIdentity(q);
    EXPECT_EQ(q, qzQuaternion());
}

TEST(Quaternion, PositiveAnglesTurnAxesTheStatedWay) {
    struct Case {
        qzVector3 axis, from, to;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        qzQuaternion q = QuaternionFromAxisAngle(c.axis, kHalfPi);
        EXPECT_TRUE(NearVector(RotateByQuaternion(q, c.from), c.to, 1e-6f));
        EXPECT_TRUE(NearVector(Vector3Rotate(c.from, Matrix3FromQuaternion(q)), c.to, 1e-6f));
    }
}

TEST(Quaternion, MultiplyAppliesTheFirstArgumentFirst) {
    qzQuaternion aboutZ = QuaternionFromAxisAngle({0, 0, 1}, kHalfPi);
    qzQuaternion aboutX = QuaternionFromAxisAngle({1, 0, 0}, kHalfPi);
    // Z takes +X to +Y, then X takes +Y to +Z.
    EXPECT_TRUE(NearVector(RotateByQuaternion(QuaternionMultiply(aboutZ, aboutX), {1, 0, 0}),
                           {0, 0, 1}, 1e-6f));
    // The other order leaves +X on the X axis and then turns it to +Y.
    EXPECT_TRUE(NearVector(RotateByQuaternion(QuaternionMultiply(aboutX, aboutZ), {1, 0, 0}),
                           {0, 1, 0}, 1e-6f));
}

TEST(Quaternion, LocalAndWorldTurnsComposeOnOppositeSides) {
    qzQuaternion q = QuaternionFromAxisAngle({0, 0, 1}, kHalfPi);  // +X faces +Y
    qzQuaternion local = q;
    QuaternionRotateLocalAxis(local, {1, 0, 0}, kHalfPi);
    qzQuaternion world = q;
    QuaternionRotateWorldAxis(world, {1, 0, 0}, kHalfPi);
    // Turning about the object's own X leaves its X axis where q put it.
    EXPECT_TRUE(NearVector(RotateByQuaternion(local, {1, 0, 0}), {0, 1, 0}, 1e-6f));
    // Turning about the world X afterwards carries it on from +Y to +Z.
    EXPECT_TRUE(NearVector(RotateByQuaternion(world, {1, 0, 0}), {0, 0, 1}, 1e-6f));

    qzQuaternion z;
    QuaternionRotateWorldZ(z, kHalfPi);
    EXPECT_NEAR(z.x, 0.0f, 0.0f);
    EXPECT_NEAR(z.z, std::sin(0.7853982f), 1e-7f);
    EXPECT_NEAR(z.w, std::cos(0.7853982f), 1e-7f);
}

TEST(Quaternion, NormalizeAndConjugate) {
    qzQuaternion q{1, 2, 2, 4};
    QuaternionNormalize(q);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.8f, 1e-6f);
    EXPECT_EQ(QuaternionConjugate({1, -2, 3, 4}), (qzQuaternion{-1, 2, -3, 4}));
    qzQuaternion zero{0, 0, 0, 0};
    EXPECT_TRUE(std::isnan(QuaternionNormalize(zero).w));
}

TEST(QuaternionProperty, ProductMatchesMatrixProductAndRotation) {
    SeededInputs inputs(140);
    for (int i = 0; i < 200; ++i) {
        qzQuaternion a = inputs.Rotation();
        qzQuaternion b = inputs.Rotation();
        qzVector3 v = inputs.Vector(10.0f);
        qzQuaternion ab = QuaternionMultiply(a, b);
        qzVector3 viaSteps = RotateByQuaternion(b, RotateByQuaternion(a, v));
        EXPECT_TRUE(NearVector(RotateByQuaternion(ab, v), viaSteps, 1e-4f));
        // R(a then b) = R(b) R(a).
        qzMatrix composed = MatrixMultiply(QuaternionToMatrix(a), QuaternionToMatrix(b));
        EXPECT_TRUE(NearMatrix(QuaternionToMatrix(ab), composed, 1e-5f));
        EXPECT_TRUE(NearVector(Vector3TransformTo(v, composed), viaSteps, 1e-4f));
    }
}

}  // namespace
