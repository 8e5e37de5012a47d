/*
 * Checks the matrix functions against hand-worked cases and against seeded random input. The
 * worked cases fix the conventions: row-major storage with the translation in elements 3, 7 and
 * 11, column vectors, and a product whose first argument acts first. The property tests then
 * compare a composed matrix with its steps taken one at a time, a turned matrix with the
 * quaternion given the same turn, and a matrix times its inverse with the identity.
 */
#include "foundation/math/matrix.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math_test_support.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

TEST(Matrix, DefaultConstructionHoldsTheUnsetMarker) {
    qzMatrix m;
    qzMatrix3 r;
    for (float value : m.m) {
        EXPECT_EQ(value, 3452816896.0f);
    }
    for (float value : r.m) {
        EXPECT_EQ(value, 3452816896.0f);
    }
    // Looks at the stored bits as well as the value. Both describe the same number: 0xCDCDCE times
    // 256 is 3452816896.
    uint32_t bits;
    std::memcpy(&bits, &m.m[0], sizeof bits);
    EXPECT_EQ(bits, 0x4F4DCDCEu);
    // Builders that only write the rotation leave the marker in the fourth column.
    EXPECT_EQ(Matrix3FromQuaternion(qzQuaternion()).m[3], 3452816896.0f);
    EXPECT_EQ(Matrix3FromForward({0, 0, 1}).m[7], 3452816896.0f);
    // By contrast, the transpose of the identity holds 0 here and not the marker.
    EXPECT_EQ(Matrix3Transpose(kIdentityMatrix3).m[11], 0.0f);
}

TEST(Matrix, LayoutIsRowMajorOnColumnVectors) {
    qzMatrix m = MatrixFromTranslation({5, 6, 7});
    EXPECT_EQ(m.m[3], 5);
    EXPECT_EQ(m.m[7], 6);
    EXPECT_EQ(m.m[11], 7);
    EXPECT_EQ(Vector3TransformTo({1, 1, 1}, m), (qzVector3{6, 7, 8}));
    EXPECT_EQ(MatrixTranslation(m), (qzVector3{5, 6, 7}));

    // At 0.3 the sine is neither zero nor equal to the cosine, so a transposed rotation, with
    // -sin(theta) where sin(theta) belongs, would fail.
    const float theta = 0.3f;
    qzMatrix r = MatrixFromAxisAnglePosition({0, 0, 1}, theta, {0, 0, 0});
    EXPECT_TRUE(
        NearVector(r.TransformPoint({1, 0, 0}), {std::cos(theta), std::sin(theta), 0}, 1e-6f));
    EXPECT_TRUE(NearVector(MatrixGetColumn0(r), {std::cos(theta), std::sin(theta), 0}, 1e-6f));
    EXPECT_TRUE(NearVector(MatrixGetColumn1(r), {-std::sin(theta), std::cos(theta), 0}, 1e-6f));
    EXPECT_TRUE(NearVector(MatrixAxisZ(r), {0, 0, 1}, 1e-6f));
}

TEST(Matrix, MultiplyAppliesTheFirstArgumentFirst) {
    qzMatrix move = MatrixFromTranslation({1, 0, 0});
    qzMatrix turn = MatrixFromAxisAnglePosition({0, 0, 1}, kHalfPi, {0, 0, 0});
    // Moved to (1, 0, 0) and then turned by 90 degrees about Z, the origin ends at (0, 1, 0).
    // Turned first it stays where it is, and the move takes it to (1, 0, 0).
    EXPECT_TRUE(NearVector(MatrixMultiply(move, turn).TransformPoint({0, 0, 0}), {0, 1, 0}, 1e-6f));
    EXPECT_TRUE(NearVector(MatrixMultiply(turn, move).TransformPoint({0, 0, 0}), {1, 0, 0}, 1e-6f));

    qzMatrix pre = move;
    // PreMultiply puts its argument on the left of the column-vector product, so turn acts after
    // what the matrix already does.
    pre.PreMultiply(turn);
    EXPECT_TRUE(NearMatrix(pre, MatrixMultiply(move, turn), 0));
}

TEST(Matrix, WorldAndLocalChangesComposeOnOppositeSides) {
    qzMatrix base = MatrixFromAxisAnglePosition({0, 0, 1}, kHalfPi, {3, 4, 5});
    const qzVector3 v{1, 2, 3};

    qzMatrix world = base;
    world.PreTranslate(v);
    // The base carries the origin to (3, 4, 5), and a world offset is added to that unturned.
    EXPECT_TRUE(NearVector(Vector3TransformTo({0, 0, 0}, world), {4, 6, 8}, 1e-6f));

    qzMatrix local = base;
    MatrixTranslateLocal(local, v);
    // A local offset passes through the base's quarter turn first: (1, 2, 3) becomes (-2, 1, 3),
    // which moves the translation to (1, 5, 8).
    EXPECT_TRUE(NearVector(MatrixTranslation(local), {3 - v.y, 4 + v.x, 5 + v.z}, 1e-6f));

    qzMatrix scaled = base;
    scaled.PreScale({2, 3, 4});
    // The base takes (1, 0, 0) to (3, 5, 5). The scale acts after it, translation included, and
    // gives (6, 15, 20).
    EXPECT_TRUE(NearVector(scaled.TransformPoint({1, 0, 0}), {6, 15, 20}, 1e-5f));

    qzMatrix turnedWorld = base;
    MatrixRotateWorldAxis(turnedWorld, {0, 0, 1}, kHalfPi);
    // A world turn swings the translation about the world origin, while the local turn below must
    // leave it exactly as it was, hence the tolerance of 0 there.
    EXPECT_TRUE(NearVector(MatrixTranslation(turnedWorld), {-4, 3, 5}, 1e-5f));
    qzMatrix turnedLocal = base;
    MatrixRotateLocalAxis(turnedLocal, {1, 0, 0}, kHalfPi);
    EXPECT_TRUE(NearVector(MatrixTranslation(turnedLocal), {3, 4, 5}, 0));
    // The object's Z axis turns onto its own -Y, which base carries to world +X.
    EXPECT_TRUE(NearVector(MatrixAxisZ(turnedLocal), {1, 0, 0}, 1e-6f));
}

TEST(MatrixProperty, ComposedTransformsFollowTheStatedOrder) {
    SeededInputs inputs(141);
    for (int i = 0; i < 200; ++i) {
        qzMatrix first = inputs.Rigid();
        qzMatrix second = inputs.Rigid();
        qzVector3 p = inputs.Vector(50.0f);
        qzVector3 stepwise = second.TransformPoint(first.TransformPoint(p));
        // Coordinates can reach a few hundred here, where neighbouring floats are about 3e-5
        // apart, so the tolerance is wider than for the pure rotations below.
        EXPECT_TRUE(NearVector(MatrixMultiply(first, second).TransformPoint(p), stepwise, 1e-3f));

        qzQuaternion q = inputs.Rotation();
        qzVector3 axis = inputs.UnitVector();
        float angle = inputs.Uniform(-3, 3);
        // Applies one turn by two routes, to the quaternion and to its matrix. Converting
        // afterwards must give the same matrix, so the two families of functions cannot disagree
        // about which side a world or a local turn goes on.
        qzQuaternion worldTurn = q;
        QuaternionRotateWorldAxis(worldTurn, axis, angle);
        qzMatrix worldMatrix = QuaternionToMatrix(q);
        MatrixRotateWorldAxis(worldMatrix, axis, angle);
        EXPECT_TRUE(NearMatrix(QuaternionToMatrix(worldTurn), worldMatrix, 1e-5f));

        qzQuaternion localTurn = q;
        QuaternionRotateLocalAxis(localTurn, axis, angle);
        qzMatrix localMatrix = QuaternionToMatrix(q);
        MatrixRotateLocalAxis(localMatrix, axis, angle);
        EXPECT_TRUE(NearMatrix(QuaternionToMatrix(localTurn), localMatrix, 1e-5f));

        qzMatrix3 r = Matrix3FromQuaternion(q);
        Matrix3RotateAxis(r, axis, angle);
        EXPECT_TRUE(NearVector(Vector3Rotate(p, r), Vector3Rotate(p, worldMatrix), 1e-3f));
        // Matrix3FromQuaternion left the unset marker in this element, so a 0 shows that the turn
        // wrote it.
        EXPECT_EQ(r.m[3], 0.0f);
    }
}

TEST(Matrix, QuaternionFromMatrix3CoversEachBranch) {
    // The trace of a rotation is 1 + 2 cos(angle): 3 for the identity, -1 for a half turn, about
    // -0.98 at angle 3 and 2.08 at angle 1. At a half turn the largest diagonal element belongs to
    // the turn axis.
    struct Case {
        qzVector3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 1}, 0},        // trace branch: the identity
        {{1, 0, 0}, kPi},      // trace -1, X largest
        {{0, 1, 0}, kPi},      // Y largest
        {{0, 0, 1}, kPi},      // Z largest
        {{0, 0.6f, 0.8f}, 3},  // mixed, trace < 0
        {{0.8f, 0, 0.6f}, 1},  // trace > 0
    };
    for (const Case& c : cases) {
        qzQuaternion expected = QuaternionFromAxisAngle(c.axis, c.angle);
        qzQuaternion q = QuaternionFromMatrix3(Matrix3FromQuaternion(expected));
        // q and -q describe the same rotation, so a negative dot product means the result came
        // back with the other sign and is flipped before the components are compared.
        float sign = (q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w) < 0
                         ? -1.0f
                         : 1.0f;
        EXPECT_NEAR(q.x * sign, expected.x, 2e-5f);
        EXPECT_NEAR(q.y * sign, expected.y, 2e-5f);
        EXPECT_NEAR(q.z * sign, expected.z, 2e-5f);
        EXPECT_NEAR(q.w * sign, expected.w, 2e-5f);
    }
    // A 180-degree turn about X picks the X branch and keeps x positive.
    qzQuaternion flipX = QuaternionFromMatrix3(qzMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1));
    EXPECT_NEAR(flipX.x, 1.0f, 1e-5f);
    EXPECT_EQ(flipX.w, 0.0f);
    // A qzMatrix's upper rows read the same.
    qzQuaternion q = QuaternionFromAxisAngle({0, 1, 0}, 0.5f);
    // The translation of nines must not reach the result, although it shares rows with the
    // rotation.
    qzQuaternion fromMatrix = QuaternionFromMatrix3(MatrixFromQuaternionPosition(q, {9, 9, 9}));
    EXPECT_NEAR(fromMatrix.y, q.y, 2e-5f);
}

TEST(Matrix, BasesFromForwardAndUp) {
    // Looking straight up: the cross product vanishes and normalising it yields (0, 0, -1).
    qzMatrix3 up = Matrix3FromForward({0, 1, 0});
    // The elements are read as columns. The fallback side still gives a right-handed basis, since
    // (0, 0, -1) x (-1, 0, 0) = (0, 1, 0), the forward vector in the third column.
    EXPECT_EQ((qzVector3{up.m[0], up.m[4], up.m[8]}), (qzVector3{0, 0, -1}));
    EXPECT_EQ((qzVector3{up.m[1], up.m[5], up.m[9]}), (qzVector3{-1, 0, 0}));
    EXPECT_EQ((qzVector3{up.m[2], up.m[6], up.m[10]}), (qzVector3{0, 1, 0}));

    const qzVector3 forward = Vector3Normalized({1, -0.5f, 2});
    const qzVector3 hint{0, 1, 0};
    // Forward and hint are not perpendicular, so one of them has to give way. The first function
    // keeps forward exactly in the third column, the second keeps the hint exactly in the second.
    qzMatrix3 keepForward = Matrix3FromForwardUpKeepForward(forward, hint);
    qzMatrix3 keepUp = Matrix3FromForwardUp(forward, hint);
    EXPECT_EQ((qzVector3{keepForward.m[2], keepForward.m[6], keepForward.m[10]}), forward);
    EXPECT_EQ((qzVector3{keepUp.m[1], keepUp.m[5], keepUp.m[9]}), hint);
    for (const qzMatrix3& r : {keepForward, keepUp}) {
        // A matrix with perpendicular unit axes times its transpose is the identity, so this
        // catches an adjusted axis left unnormalised. The row stride is 4 because a qzMatrix3 also
        // has a fourth column.
        qzMatrix3 product = Matrix3Multiply(r, Matrix3Transpose(r));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                EXPECT_NEAR(product.m[4 * row + column], row == column ? 1.0f : 0.0f, 1e-5f);
            }
        }
    }
}

TEST(Matrix, InverseHandlesPivotsAndSingularInput) {
    // A swap of X and Y has a zero first pivot: rows must be exchanged.
    qzMatrix swap{0, 1, 0, 2, 1, 0, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1};
    EXPECT_TRUE(NearMatrix(MatrixMultiply(MatrixInverse(swap), swap), kIdentityMatrix, 1e-6f));

    qzMatrix zeroColumn{1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 0, 0, 0, 1};
    // The second column is all zeros, so no exchange of rows finds a pivot. A singular matrix
    // comes back unchanged, and a caller cannot tell it from a real inverse by the return value
    // alone.
    EXPECT_TRUE(NearMatrix(MatrixInverse(zeroColumn), zeroColumn, 0));

    // Two equal rows are singular only after elimination.
    qzMatrix equalRows{1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 5, 2, 0, 0, 0, 1};
    // Subtracting the first row from the second leaves zeros, so the failure shows up when
    // elimination is already under way. The result must still be the input and not the
    // half-reduced rows.
    EXPECT_TRUE(NearMatrix(MatrixInverse(equalRows), equalRows, 0));
}

TEST(MatrixProperty, InverseTimesMatrixIsIdentity) {
    SeededInputs inputs(1411);
    for (int i = 0; i < 300; ++i) {
        qzMatrix m;
        for (float& value : m.m) {
            value = inputs.Uniform(-10, 10);
        }
        // Keep the random matrices well conditioned so that the tolerance means something.
        for (int d = 0; d < 4; ++d) {
            // Steps of 5 walk the diagonal (0, 5, 10, 15), whose values then lie between 20 and 40
            // while the others stay within 10 of zero.
            m.m[5 * d] += 30.0f;
        }
        EXPECT_TRUE(NearMatrix(MatrixMultiply(MatrixInverse(m), m), kIdentityMatrix, 1e-5f));
        EXPECT_TRUE(NearMatrix(MatrixMultiply(m, MatrixInverse(m)), kIdentityMatrix, 1e-5f));

        qzMatrix rigid = inputs.Rigid();
        qzMatrix rigidInverse = MatrixInverseRigid(rigid);
        EXPECT_TRUE(NearMatrix(MatrixMultiply(rigid, rigidInverse), kIdentityMatrix, 1e-4f));
        // The inverse for rigid transforms must match the general one. The tolerance is looser
        // than above because translations reach 100 on each axis.
        EXPECT_TRUE(NearMatrix(rigidInverse, MatrixInverse(rigid), 1e-4f));
    }
}

TEST(Matrix, TransformPointDividesByTheFourthCoordinate) {
    qzMatrix doubleW{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    // The fourth row makes w = 2, so (2, 4, 6) comes back halved.
    EXPECT_EQ(MatrixTransformPoint(doubleW, {2, 4, 6}, 1), (qzVector3{1, 2, 3}));
    qzMatrix zeroW{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // With w = 0 the division 1 / 0 gives infinity, which is handed on to the caller.
    EXPECT_TRUE(std::isinf(MatrixTransformPoint(zeroW, {1, 1, 1}, 1).x));
    // Vector3Rotate ignores the translation.
    qzMatrix moved = MatrixFromTranslation({5, 5, 5});
    EXPECT_EQ(Vector3Rotate({1, 2, 3}, moved), (qzVector3{1, 2, 3}));
    // Transposing moves the translation from the fourth column to the fourth row, so element 3
    // lands in 12.
    EXPECT_EQ(MatrixTranspose(moved).m[12], 5.0f);
}

}  // namespace
