/*
 * Pins the vector and scalar helpers at the inputs where a rewrite would most easily change them:
 * zero and tiny lengths, NaN, infinity, parameters outside 0 to 1 and values beyond the int32_t
 * range. Tables hold the expected result beside the input. The fast square roots are compared with
 * their approximate results, so replacing them with exact ones fails as well.
 */
#include "foundation/math/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math_test_support.h"

namespace {

TEST(Vector3, NormalizeHandlesZeroAndTinyLengths) {
    struct Case {
        qzVector3 input;
        qzVector3 exact;  // Vector3Normalize
        qzVector3 fast;   // Vector3NormalizeFast
    } cases[] = {
        {{0, 0, 0}, {0, 0, -1}, {0, 0, 0}},
        {{0, 0, 1e-10f}, {0, 0, 1}, {0, 0, 1}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        qzVector3 exact = c.input;
        // A zero vector has no direction: the exact version answers (0, 0, -1), still of unit
        // length, and the fast one answers zero. Code that relies on a unit result cannot swap
        // them.
        EXPECT_EQ(Vector3Normalize(exact), c.exact);
        qzVector3 fast = c.input;
        EXPECT_TRUE(NearVector(Vector3NormalizeFast(fast), c.fast, 1e-5f));
    }
}

TEST(Vector3, FastSquareRootsKeepTheirKnownError) {
    EXPECT_NEAR(FastInverseSqrt(4.0f), 0.4999978f, 3e-7f);
    EXPECT_NEAR(FastInverseSqrt(4.0f), 0.5f, 3e-6f);
    EXPECT_NE(FastInverseSqrt(4.0f), 0.5f);  // two Newton steps, not an exact root
    // The inverse root errs a little low and the root a little high, so both errors have a known
    // side.
    EXPECT_NEAR(SqrtFast(16.0f), 4.0000174f, 2e-6f);
    EXPECT_FLOAT_EQ(FastInverseSqrt(2.0f), 0.70710677f);
    // An exact 1 / sqrt(0) would be infinite, while the approximation stays finite.
    EXPECT_TRUE(std::isfinite(FastInverseSqrt(0.0f)));
}

TEST(Vector3, LengthFastTreatsTinyAndNaNLengthsAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        qzVector3 input;
        float expected;
        float tolerance;
    } cases[] = {
        {{0.001f, 0.001f, 0.001f}, 0.0f, 0.0f},
        {{nan, 0, 0}, 0.0f, 0.0f},
        {{1, 0, 0}, 1.0f, 5e-6f},
        {{0, 3, 4}, 5.0f, 5e-5f},
    };
    for (const Case& c : cases) {
        // The first vector is about 0.0017 long and still counts as zero. The tolerance of 0 makes
        // that an exact 0, for the NaN input too.
        EXPECT_NEAR(Vector3LengthFast(c.input), c.expected, c.tolerance);
    }
    EXPECT_GT(Vector3LengthFast({1, 0, 0}), 1.0f);
}

TEST(Vector3, ArithmeticFollowsComponentRules) {
    const qzVector3 a{1, 2, 3}, b{4, -5, 6};
    EXPECT_EQ(Vector3Add(a, b), (qzVector3{5, -3, 9}));
    EXPECT_EQ(Vector3Subtract(a, b), (qzVector3{-3, 7, -3}));
    EXPECT_EQ(Vector3MulComponents(a, b), (qzVector3{4, -10, 18}));
    EXPECT_EQ(Vector3Cross({1, 0, 0}, {0, 1, 0}), (qzVector3{0, 0, 1}));
    // Worked out: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6, 1*(-5) - 2*4 = -13.
    EXPECT_EQ(Vector3Cross(a, b), (qzVector3{27, 6, -13}));
    EXPECT_TRUE(NearVector(DivideVec3({1, 4, 9}, {2, 8, 3}), {0.5f, 0.5f, 3}, 0));
    EXPECT_TRUE(std::isinf(Vector3Divide(a, 0.0f).x));
    // Negating 0 gives -0, which compares equal to 0, so only the sign bit shows it.
    EXPECT_TRUE(std::signbit(Vector3Negate({0, 0, 0}).x));
}

TEST(Vector3, LerpClampsTheParameter) {
    const qzVector3 a{1, 2, 3}, b{3, 6, -1};
    EXPECT_EQ(Vector3LerpClamped(a, b, 1.5f), b);
    EXPECT_EQ(Vector3LerpClamped(a, b, -1.0f), a);
    EXPECT_EQ(Vector3LerpClamped(a, b, 0.5f), (qzVector3{2, 4, 1}));
    EXPECT_EQ(LerpClamped(2.0f, 4.0f, 7.0f), 4.0f);
    EXPECT_EQ(LerpClamped(2.0f, 4.0f, -7.0f), 2.0f);
    EXPECT_EQ(LerpClamped(2.0f, 4.0f, 0.25f), 2.5f);
}

TEST(Vector3, LexicographicOrderIsStrict) {
    struct Case {
        qzVector3 a, b;
        bool less;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, false}, {{1, 5, 0}, {2, 0, 0}, true},  {{2, 0, 0}, {1, 5, 0}, false},
        {{1, 2, 3}, {1, 2, 4}, true},  {{1, 3, 0}, {1, 2, 9}, false},
    };
    for (const Case& c : cases) {
        // The first component that differs decides. Equal vectors must give false, as sorting and
        // ordered containers require.
        EXPECT_EQ(Vector3LessLexicographic(c.a, c.b), c.less);
    }
}

TEST(Scalar, TruncationSaturatesInsteadOfOverflowing) {
    struct Case {
        float input;
        int32_t expected;
    } cases[] = {
        {-0.5f, 0},
        {3.99f, 3},
        {-3.99f, -3},
        {1e20f, std::numeric_limits<int32_t>::max()},
        {-1e20f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        // Converting an out-of-range float or a NaN to an integer is undefined in C++, so these
        // rows expect the limits and 0 instead.
        EXPECT_EQ(TruncateToInt32(c.input), c.expected) << c.input;
    }
}

}  // namespace
