// Conversions between the engine's float types and the physics library's doubles, for the
// physics layer's own source files. Quaternions are (x, y, z, w) in the engine and (w, x, y, z)
// in the library; rotation matrices are rows of four in both.
#pragma once

#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <ode/ode.h>

#include <cmath>

namespace qz::physics {

inline qzVector3 ToVector3(const dReal* v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

inline qzQuaternion ToQuaternion(const dReal* q) {
    return {static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
            static_cast<float>(q[0])};
}

inline void FromQuaternion(dQuaternion out, const qzQuaternion& q) {
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

// The library's rotation rows into the first twelve floats, fourth column 0.
inline void ToRotationRows(float* rows, const dReal* r) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rows[4 * row + column] = static_cast<float>(r[4 * row + column]);
        }
        rows[4 * row + 3] = 0.0f;
    }
}

inline void FromRotationRows(dMatrix3 out, const float* rows) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            out[4 * row + column] = rows[4 * row + column];
        }
        out[4 * row + 3] = 0.0;
    }
}

inline bool IsFinite(const qzVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Finite and not all zero: a rotation the library can normalise.
inline bool IsUsableQuaternion(const qzQuaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 0.0f);
}

inline bool AreFinite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// The nine rotation elements of rows of four.
inline bool IsFiniteRotation(const float* rows) {
    return AreFinite(rows, 3) && AreFinite(rows + 4, 3) && AreFinite(rows + 8, 3);
}

}  // namespace qz::physics
