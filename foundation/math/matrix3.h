// qzMatrix3: a 3x3 rotation, stored as three rows of four floats (m0..m3, m4..m7, m8..m11).
//
// It follows the engine's matrix conventions (see matrix.h): rows stored in order, acting on
// column vectors, so column 0 (m0, m4, m8) is the rotated X axis. The fourth float of each row
// is padding that lets the first twelve floats of a qzMatrix be read as a qzMatrix3; builders
// that say so leave it unwritten. This header also holds the conversions between rotation
// matrices and quaternions and the orthonormal bases built from a forward and an up vector.
#pragma once

#include <bit>
#include <cstdint>

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

// Every element of a default-constructed matrix holds this value, so that a matrix used before
// it is set shows up as huge numbers instead of a plausible zero or identity.
inline constexpr float kMatrixUnsetMarker = std::bit_cast<float>(0x4F4DCDCEu);

struct qzMatrix3 {
    float m[12];

    constexpr qzMatrix3()
        : m{kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker,
            kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker,
            kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker} {}
    // The nine rotation elements in row order; the fourth column is 0.
    constexpr qzMatrix3(float m0, float m1, float m2, float m4, float m5, float m6, float m8,
                        float m9, float m10)
        : m{m0, m1, m2, 0.0f, m4, m5, m6, 0.0f, m8, m9, m10, 0.0f} {}
};

inline constexpr qzMatrix3 kIdentityMatrix3{1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace qz::detail {

// The rotation helpers work on raw rows so that they serve qzMatrix3 and the upper three rows
// of a qzMatrix alike.
inline void WriteQuaternionRotation(float* m, const qzQuaternion& q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0] = 1.0f - 2.0f * yy - 2.0f * zz;
    m[1] = 2.0f * (xy - wz);
    m[2] = 2.0f * (xz + wy);
    m[4] = 2.0f * (xy + wz);
    m[5] = 1.0f - 2.0f * xx - 2.0f * zz;
    m[6] = 2.0f * (yz - wx);
    m[8] = 2.0f * (xz - wy);
    m[9] = 2.0f * (yz + wx);
    m[10] = 1.0f - 2.0f * xx - 2.0f * yy;
}

// Chooses the largest of trace and diagonal so that the square root stays well away from 0.
inline qzQuaternion QuaternionFromRotationRows(const float* m) {
    float trace = m[0] + m[5] + m[10];
    qzQuaternion q;
    if (trace >= 0.0f) {
        float s = SqrtFast(trace + 1.0f);
        float f = 0.5f / s;
        q = {(m[9] - m[6]) * f, (m[2] - m[8]) * f, (m[4] - m[1]) * f, 0.5f * s};
    } else if (m[5] > m[0] && m[5] >= m[10]) {
        float s = SqrtFast(m[5] - (m[0] + m[10]) + 1.0f);
        float f = 0.5f / s;
        q = {(m[4] + m[1]) * f, 0.5f * s, (m[9] + m[6]) * f, (m[2] - m[8]) * f};
    } else if (m[5] <= m[0] && m[0] >= m[10]) {
        float s = SqrtFast(m[0] - (m[5] + m[10]) + 1.0f);
        float f = 0.5f / s;
        q = {0.5f * s, (m[4] + m[1]) * f, (m[8] + m[2]) * f, (m[9] - m[6]) * f};
    } else {
        float s = SqrtFast(m[10] - (m[0] + m[5]) + 1.0f);
        float f = 0.5f / s;
        q = {(m[8] + m[2]) * f, (m[9] + m[6]) * f, 0.5f * s, (m[4] - m[1]) * f};
    }
    return q;
}

inline qzVector3 RotateByRows(const float* m, const qzVector3& v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

}  // namespace qz::detail

inline void Matrix3Copy(qzMatrix3& out, const qzMatrix3& in) {
    out = in;
}

// The nine values in row order; the fourth column becomes 0.
inline void Matrix3Set(qzMatrix3& r, float m0, float m1, float m2, float m4, float m5, float m6,
                       float m8, float m9, float m10) {
    r = qzMatrix3(m0, m1, m2, m4, m5, m6, m8, m9, m10);
}

// Writes the rotation of a unit quaternion; the fourth column is untouched.
inline void Matrix3FromQuaternionInPlace(qzMatrix3& r, const qzQuaternion& q) {
    qz::detail::WriteQuaternionRotation(r.m, q);
}

// The fourth column keeps the unset marker.
inline qzMatrix3 Matrix3FromQuaternion(const qzQuaternion& q) {
    qzMatrix3 r;
    Matrix3FromQuaternionInPlace(r, q);
    return r;
}

inline qzMatrix3 Matrix3FromAxisAngle(const qzVector3& axis, float angle) {
    return Matrix3FromQuaternion(QuaternionFromAxisAngle(axis, angle));
}

// Not renormalised; the square roots are the fast approximation.
inline qzQuaternion QuaternionFromMatrix3(const qzMatrix3& r) {
    return qz::detail::QuaternionFromRotationRows(r.m);
}

inline qzMatrix3 Matrix3Transpose(const qzMatrix3& r) {
    return {r.m[0], r.m[4], r.m[8], r.m[1], r.m[5], r.m[9], r.m[2], r.m[6], r.m[10]};
}

// A * R: R is applied first. The fourth column of the result is 0.
inline qzMatrix3 Matrix3Multiply(const qzMatrix3& r, const qzMatrix3& a) {
    qzMatrix3 out(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            out.m[4 * row + column] = a.m[4 * row] * r.m[column] +
                                      a.m[4 * row + 1] * r.m[4 + column] +
                                      a.m[4 * row + 2] * r.m[8 + column];
        }
    }
    return out;
}

// R = T * R with T the turn about `axis`; the fourth column becomes 0.
inline void Matrix3RotateAxis(qzMatrix3& r, const qzVector3& axis, float angle) {
    r = Matrix3Multiply(r, Matrix3FromAxisAngle(axis, angle));
}

inline qzVector3 Vector3Rotate(const qzVector3& v, const qzMatrix3& r) {
    return qz::detail::RotateByRows(r.m, v);
}

inline void Vector3RotateInPlace(qzVector3& v, const qzMatrix3& r) {
    v = Vector3Rotate(v, r);
}

namespace qz::detail {
inline qzMatrix3 Matrix3FromColumns(const qzVector3& x, const qzVector3& y, const qzVector3& z) {
    qzMatrix3 r;
    r.m[0] = x.x, r.m[4] = x.y, r.m[8] = x.z;
    r.m[1] = y.x, r.m[5] = y.y, r.m[9] = y.z;
    r.m[2] = z.x, r.m[6] = z.y, r.m[10] = z.z;
    return r;
}
}  // namespace qz::detail

// Columns right, up, forward with forward kept exactly; up is re-derived (not normalised, so
// a forward that is not unit length gives a scaled up). The fourth column keeps the marker.
inline qzMatrix3 Matrix3FromForwardUpKeepForward(const qzVector3& forward, const qzVector3& up) {
    qzVector3 right = Vector3Normalized(Vector3Cross(up, forward));
    return qz::detail::Matrix3FromColumns(right, Vector3Cross(forward, right), forward);
}

// Columns right, up, forward with up kept exactly and forward re-derived.
inline qzMatrix3 Matrix3FromForwardUp(const qzVector3& forward, const qzVector3& up) {
    qzVector3 right = Vector3Normalized(Vector3Cross(up, forward));
    return qz::detail::Matrix3FromColumns(right, up, Vector3Normalized(Vector3Cross(right, up)));
}

// A basis around `forward` with the world up (0, 1, 0) as the up hint.
inline qzMatrix3 Matrix3FromForward(const qzVector3& forward) {
    return Matrix3FromForwardUpKeepForward(forward, kWorldUp);
}
