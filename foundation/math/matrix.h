// qzMatrix: the engine's 4x4 float transform, and the operations that place objects with it.
//
// Conventions, shared by every transform in the engine:
//   - sixteen floats m0..m15 stored row by row: element (row r, column c) is m[4r + c];
//   - matrices act on column vectors, p' = M (x, y, z, 1), so the translation is (m3, m7, m11)
//     and columns 0, 1, 2 are the transformed X, Y and Z axes;
//   - composing M first and A after it gives A * M (MatrixMultiply(M, A));
//   - rotations follow quaternion.h: a positive angle about +Z turns +X towards +Y.
// Helpers written after the common row-vector formulas (projections, plane transforms,
// shadows) transpose at their boundary; their headers say where a result keeps that layout.
//
// "Pre" operations apply a world-space change after the current transform (M = X * M);
// "Local" operations apply a change in the object's own frame, before it (M = M * X).
#pragma once

#include <cstring>

#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

struct qzMatrix {
    float m[16];

    constexpr qzMatrix()
        : m{kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker,
            kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker,
            kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker,
            kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker, kMatrixUnsetMarker} {}
    // The sixteen elements in row order.
    constexpr qzMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                       float m7, float m8, float m9, float m10, float m11, float m12, float m13,
                       float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

    // This = A * this: A applied after the current transform.
    void PreMultiply(const qzMatrix& a);
    // A translation in world space after the current transform.
    void PreTranslate(const qzVector3& v);
    // A scale along the world axes after the current transform.
    void PreScale(const qzVector3& s);

    // M (p, 1), no perspective division.
    qzVector3 TransformPoint(const qzVector3& p) const {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
    // The upper 3x3 only: for directions.
    qzVector3 TransformVector(const qzVector3& v) const { return qz::detail::RotateByRows(m, v); }
};

inline constexpr qzMatrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline void MatrixCopy(qzMatrix& out, const qzMatrix& in) {
    out = in;
}

inline void MatrixSet(qzMatrix& out, float m0, float m1, float m2, float m3, float m4, float m5,
                      float m6, float m7, float m8, float m9, float m10, float m11, float m12,
                      float m13, float m14, float m15) {
    out = qzMatrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15);
}

// Writes the rotation of q and zeroes m12..m14; the translation and m15 are untouched.
inline void MatrixFromQuaternionRotation(qzMatrix& out, const qzQuaternion& q) {
    qz::detail::WriteQuaternionRotation(out.m, q);
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
}

inline qzMatrix MatrixFromQuaternionPosition(const qzQuaternion& q, const qzVector3& t) {
    qzMatrix out;
    MatrixFromQuaternionRotation(out, q);
    out.m[3] = t.x, out.m[7] = t.y, out.m[11] = t.z;
    out.m[15] = 1.0f;
    return out;
}

inline qzMatrix QuaternionToMatrix(const qzQuaternion& q) {
    return MatrixFromQuaternionPosition(q, kZeroVector3);
}

inline qzMatrix MatrixFromAxisAnglePosition(const qzVector3& axis, float angle,
                                            const qzVector3& t) {
    return MatrixFromQuaternionPosition(QuaternionFromAxisAngle(axis, angle), t);
}

inline qzMatrix MatrixFromTranslation(const qzVector3& t) {
    return {1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1};
}

inline qzMatrix MatrixFromMatrix3Position(const qzMatrix3& r, const qzVector3& t) {
    const float* m = r.m;
    return {m[0], m[1], m[2], t.x, m[4], m[5], m[6], t.y, m[8], m[9], m[10], t.z, 0, 0, 0, 1};
}

// Reads the rotation in the upper three rows.
inline qzQuaternion QuaternionFromMatrix3(const qzMatrix& m) {
    return qz::detail::QuaternionFromRotationRows(m.m);
}

inline qzMatrix MatrixTranspose(const qzMatrix& a) {
    const float* m = a.m;
    return {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
            m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
}

inline qzVector3 MatrixGetColumn0(const qzMatrix& m) {
    return {m.m[0], m.m[4], m.m[8]};
}
inline qzVector3 MatrixGetColumn1(const qzMatrix& m) {
    return {m.m[1], m.m[5], m.m[9]};
}
inline qzVector3 MatrixAxisZ(const qzMatrix& m) {
    return {m.m[2], m.m[6], m.m[10]};
}
inline qzVector3 MatrixTranslation(const qzMatrix& m) {
    return {m.m[3], m.m[7], m.m[11]};
}

namespace qz::detail {
// Four floats in one SIMD register (a GCC/Clang vector extension); products with a float
// broadcast the float.
using Float4 = float __attribute__((vector_size(16)));

inline Float4 LoadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreFloat4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}
}  // namespace qz::detail

// A * M: M is applied first, A after it. Each row of the result is a combination of M's rows,
// computed four columns at a time.
inline qzMatrix MatrixMultiply(const qzMatrix& m, const qzMatrix& a) {
    using qz::detail::Float4;
    const Float4 row0 = qz::detail::LoadFloat4(m.m);
    const Float4 row1 = qz::detail::LoadFloat4(m.m + 4);
    const Float4 row2 = qz::detail::LoadFloat4(m.m + 8);
    const Float4 row3 = qz::detail::LoadFloat4(m.m + 12);
    qzMatrix out;
    for (int row = 0; row < 4; ++row) {
        const float* ar = a.m + 4 * row;
        qz::detail::StoreFloat4(out.m + 4 * row,
                                ar[0] * row0 + ar[1] * row1 + ar[2] * row2 + ar[3] * row3);
    }
    return out;
}

inline void qzMatrix::PreMultiply(const qzMatrix& a) {
    *this = MatrixMultiply(*this, a);
}

inline void qzMatrix::PreTranslate(const qzVector3& v) {
    // Rows 0..2 of T(v) * M are M's rows plus v times M's bottom row.
    const float t[3] = {v.x, v.y, v.z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            m[4 * row + column] += t[row] * m[12 + column];
        }
    }
}

inline void qzMatrix::PreScale(const qzVector3& s) {
    const float factor[3] = {s.x, s.y, s.z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            m[4 * row + column] *= factor[row];
        }
    }
}

// M = M * T(v): a move along M's own axes.
inline void MatrixTranslateLocal(qzMatrix& m, const qzVector3& v) {
    for (int row = 0; row < 4; ++row) {
        float* r = m.m + 4 * row;
        r[3] += r[0] * v.x + r[1] * v.y + r[2] * v.z;
    }
}

// A turn about an axis through the world origin, after M.
inline void MatrixRotateWorldAxis(qzMatrix& m, const qzVector3& axis, float angle) {
    m = MatrixMultiply(m, MatrixFromAxisAnglePosition(axis, angle, kZeroVector3));
}

// A turn about M's own axis, before M.
inline void MatrixRotateLocalAxis(qzMatrix& m, const qzVector3& axis, float angle) {
    m = MatrixMultiply(MatrixFromAxisAnglePosition(axis, angle, kZeroVector3), m);
}

// M (p, 1) without a division.
inline qzVector3 Vector3TransformTo(const qzVector3& p, const qzMatrix& m) {
    return m.TransformPoint(p);
}

inline void Vector3Transform(qzVector3& p, const qzMatrix& m) {
    p = m.TransformPoint(p);
}

inline qzVector3 Vector3Rotate(const qzVector3& v, const qzMatrix& m) {
    return m.TransformVector(v);
}

inline void Vector3RotateInPlace(qzVector3& v, const qzMatrix& m) {
    v = m.TransformVector(v);
}

// The projection of a point: M (x, y, z, w) divided by its fourth coordinate. A fourth
// coordinate of 0 gives infinities.
inline qzVector3 MatrixTransformPoint(const qzMatrix& a, const qzVector3& p, float w) {
    const float* m = a.m;
    qzVector3 xyz{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * w,
                  m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7] * w,
                  m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11] * w};
    float projectedW = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15] * w;
    return Vector3Divide(xyz, projectedW);
}

// The inverse of a rotation plus translation: transposed rotation, translation -R^T t.
inline qzMatrix MatrixInverseRigid(const qzMatrix& a) {
    const float* m = a.m;
    qzVector3 t = MatrixTranslation(a);
    return {m[0], m[4], m[8],  -(m[0] * t.x + m[4] * t.y + m[8] * t.z),
            m[1], m[5], m[9],  -(m[1] * t.x + m[5] * t.y + m[9] * t.z),
            m[2], m[6], m[10], -(m[2] * t.x + m[6] * t.y + m[10] * t.z),
            0,    0,    0,     1};
}

// The general inverse by Gauss-Jordan elimination with row pivoting. A singular matrix (a zero
// pivot column) gives an unchanged copy of the input; there is no failure flag because callers
// treat the result as best effort.
qzMatrix MatrixInverse(const qzMatrix& m);
