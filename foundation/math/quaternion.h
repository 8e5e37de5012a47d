// qzQuaternion: a rotation as a unit quaternion (x, y, z, w), the vector part first and the
// scalar last, so that files and messages store orientations as these 16 bytes.
//
// The conventions every orientation in the engine follows:
//   - a rotation by `angle` about a unit axis is (axis * sin(angle/2), cos(angle/2));
//   - it turns column vectors as v' = q v q^-1; a positive angle about +Z turns +X towards +Y;
//   - QuaternionMultiply(a, b) is "a, then b", the Hamilton product b*a, matching R(b)*R(a) for
//     the matrices of matrix.h.
// Nothing renormalises implicitly; call QuaternionNormalize where drift matters.
#pragma once

#include <cmath>

#include "foundation/math/vector3.h"

struct qzQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr qzQuaternion() = default;
    constexpr qzQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend constexpr bool operator==(const qzQuaternion&, const qzQuaternion&) = default;
};

inline void QuaternionIdentity(qzQuaternion& q) {
    q = qzQuaternion();
}

inline void QuaternionSet(qzQuaternion& q, float x, float y, float z, float w) {
    q = {x, y, z, w};
}

// The inverse of a unit quaternion.
inline qzQuaternion QuaternionConjugate(const qzQuaternion& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

// In place with an exact square root. A zero quaternion gives NaNs.
inline qzQuaternion& QuaternionNormalize(qzQuaternion& q) {
    float scale = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    return q;
}

// The rotation `a` followed by `b`: the Hamilton product b*a.
inline qzQuaternion QuaternionMultiply(const qzQuaternion& a, const qzQuaternion& b) {
    return {
        b.w * a.x + a.z * b.y + a.w * b.x - a.y * b.z,
        b.w * a.y - a.z * b.x + a.w * b.y + b.z * a.x,
        b.w * a.z + a.y * b.x - a.x * b.y + a.w * b.z,
        a.w * b.w - b.x * a.x - a.y * b.y - b.z * a.z,
    };
}

// The axis is used as given, so a non-unit axis gives a non-unit quaternion.
inline qzQuaternion QuaternionFromAxisAngle(const qzVector3& axis, float angle) {
    float half = angle * 0.5f;
    float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

// A turn about an axis of the object's own frame: applied before q.
inline void QuaternionRotateLocalAxis(qzQuaternion& q, const qzVector3& axis, float angle) {
    q = QuaternionMultiply(QuaternionFromAxisAngle(axis, angle), q);
}

// A turn about a world axis: applied after q.
inline void QuaternionRotateWorldAxis(qzQuaternion& q, const qzVector3& axis, float angle) {
    q = QuaternionMultiply(q, QuaternionFromAxisAngle(axis, angle));
}

inline void QuaternionRotateWorldZ(qzQuaternion& q, float angle) {
    QuaternionRotateWorldAxis(q, {0.0f, 0.0f, 1.0f}, angle);
}
