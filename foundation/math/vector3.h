// qzVector3: the engine's three-component float vector, used for positions, directions,
// scales and extents everywhere. Files and messages store it as exactly 12 bytes (x, y, z).
//
// The free functions are the engine's vector vocabulary (Vector3Add, Vector3Cross, ...); the
// operators are the same arithmetic for code that reads better with them. All of it is inline:
// it sits in the innermost loops of physics, rendering and visibility code.
#pragma once

#include <cmath>

#include "foundation/math/scalar.h"

struct qzVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr qzVector3() = default;
    constexpr qzVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    friend constexpr bool operator==(const qzVector3&, const qzVector3&) = default;
};

inline constexpr qzVector3 kZeroVector3{0.0f, 0.0f, 0.0f};
inline constexpr qzVector3 kWorldUp{0.0f, 1.0f, 0.0f};

inline qzVector3 Vector3Add(const qzVector3& a, const qzVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline qzVector3 Vector3Subtract(const qzVector3& a, const qzVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline qzVector3 Vector3Scale(const qzVector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// One division and three multiplications; s = 0 gives infinities.
inline qzVector3 Vector3Divide(const qzVector3& a, float s) {
    return Vector3Scale(a, 1.0f / s);
}

inline qzVector3 Vector3MulComponents(const qzVector3& a, const qzVector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Three true divisions, no check for zero components.
inline qzVector3 DivideVec3(const qzVector3& a, const qzVector3& b) {
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

// Flips the sign bits, so 0 becomes -0.
inline qzVector3 Vector3Negate(const qzVector3& a) {
    return {-a.x, -a.y, -a.z};
}

inline float Vector3Dot(const qzVector3& a, const qzVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline qzVector3 Vector3Cross(const qzVector3& a, const qzVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Vector3LengthSquared(const qzVector3& a) {
    return Vector3Dot(a, a);
}

inline float Vector3Length(const qzVector3& a) {
    return std::sqrt(Vector3LengthSquared(a));
}

// In place, with an exact square root. A zero vector becomes (0, 0, -1) so that callers building
// a basis from a degenerate direction still get a unit vector; any other length is divided out.
inline qzVector3& Vector3Normalize(qzVector3& a) {
    float length = Vector3Length(a);
    if (length == 0.0f) {
        a = {0.0f, 0.0f, -1.0f};
    } else {
        a = Vector3Scale(a, 1.0f / length);
    }
    return a;
}

// Vector3Normalize on a copy.
inline qzVector3 Vector3Normalized(qzVector3 a) {
    return Vector3Normalize(a);
}

// In place with the fast inverse square root. A zero vector stays zero (the factor is finite).
inline qzVector3& Vector3NormalizeFast(qzVector3& a) {
    a = Vector3Scale(a, FastInverseSqrt(Vector3LengthSquared(a)));
    return a;
}

// Fast length; squared lengths up to 1e-5 (and NaN) count as 0.
inline float Vector3LengthFast(const qzVector3& a) {
    float squared = Vector3LengthSquared(a);
    if (!(squared > 1e-5f)) {
        return 0.0f;
    }
    return SqrtFast(squared);
}

// a + (b - a) * t with t clamped to [0, 1].
inline qzVector3 Vector3LerpClamped(const qzVector3& a, const qzVector3& b, float t) {
    if (t < 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return Vector3Add(a, Vector3Scale(Vector3Subtract(b, a), t));
}

// Strict ordering by x, then y, then z: the key order of vector-keyed sorted maps.
inline bool Vector3LessLexicographic(const qzVector3& a, const qzVector3& b) {
    if (a.x != b.x) {
        return a.x < b.x;
    }
    if (a.y != b.y) {
        return a.y < b.y;
    }
    return a.z < b.z;
}

inline qzVector3 operator+(const qzVector3& a, const qzVector3& b) {
    return Vector3Add(a, b);
}
inline qzVector3 operator-(const qzVector3& a, const qzVector3& b) {
    return Vector3Subtract(a, b);
}
inline qzVector3 operator-(const qzVector3& a) {
    return Vector3Negate(a);
}
inline qzVector3 operator*(const qzVector3& a, float s) {
    return Vector3Scale(a, s);
}
inline qzVector3 operator*(float s, const qzVector3& a) {
    return Vector3Scale(a, s);
}
inline qzVector3& operator+=(qzVector3& a, const qzVector3& b) {
    return a = Vector3Add(a, b);
}
inline qzVector3& operator-=(qzVector3& a, const qzVector3& b) {
    return a = Vector3Subtract(a, b);
}
