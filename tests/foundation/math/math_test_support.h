// Comparisons and seeded random inputs shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

// Compares vectors and matrices element by element within an absolute tolerance, and draws random
// vectors, rotations and rigid transforms from one generator that a seed starts. A failed
// comparison carries the values as text, so EXPECT_TRUE prints them. A tolerance of 0 demands
// equality, and a NaN element fails.
inline ::testing::AssertionResult NearVector(const qzVector3& actual, const qzVector3& expected,
                                             float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within "
           << tolerance << " of (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult NearMatrix(const qzMatrix& actual, const qzMatrix& expected,
                                             float tolerance) {
    for (int i = 0; i < 16; ++i) {
        // Negated rather than written with >, because a NaN compares false with everything and
        // would otherwise pass as a match.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << actual.m[i] << ", expected " << expected.m[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Deterministic inputs for property tests.
class SeededInputs {
public:
    explicit SeededInputs(unsigned seed) : engine_(seed) {}

    float Uniform(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(engine_);
    }
    qzVector3 Vector(float extent) {
        // Braces evaluate left to right, so x, y and z take their draws in that order.
        return {Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)};
    }
    qzVector3 UnitVector() {
        qzVector3 v;
        // Redraws vectors shorter than 0.1 (0.01 squared), whose direction would be dominated by
        // rounding once normalised.
        do {
            v = Vector(1.0f);
        } while (Vector3LengthSquared(v) < 0.01f);
        return Vector3Normalized(v);
    }
    qzQuaternion Rotation() { return QuaternionFromAxisAngle(UnitVector(), Uniform(-6.3f, 6.3f)); }
    qzMatrix Rigid() { return MatrixFromQuaternionPosition(Rotation(), Vector(100.0f)); }

private:
    std::mt19937 engine_;
};
