// Quaternion functions of the animation code, shared with the subsystems that turn objects
// smoothly or at random: spherical interpolation, the axis and angle of a rotation, and a
// random orientation.
//
//     qzQuaternion halfway = QuaternionSlerp(from, to, 0.5f);
//
// Quaternions follow foundation/math/quaternion.h: (x, y, z, w), unit length for rotations.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cmath>

// The arc between two rotations, measured once for any number of QuaternionSlerp calls
// between the same pair (an animation measures each pair of neighbouring keys when it loads).
struct qzSlerpArc {
    float theta = 0.0f;        // the angle between them; 0 when they are nearly equal
    float inverseSine = 0.0f;  // 1 / sin(theta)
    float cosine = 1.0f;       // cos(theta)
    float sign = 1.0f;         // -1 when the second is taken negated (the shorter arc)
};

// wa a + wb b, component by component.
inline qzQuaternion QuaternionBlend(const qzQuaternion& a, const qzQuaternion& b, float wa,
                                    float wb) {
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

// Inline, as skeletons call them for every bone of every playing animation each frame.
inline qzSlerpArc QuaternionSlerpArc(const qzQuaternion& a, const qzQuaternion& b) {
    qzSlerpArc arc;
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        arc.sign = -1.0f;
        d = -d;
    }
    arc.cosine = d;
    if (1.0f - d > 0.0001f) {
        arc.theta = std::acos(d);
        arc.inverseSine = 1.0f / std::sqrt(1.0f - d * d);
    }
    return arc;
}

// QuaternionSlerp (a, b, t) with the arc measured before.
inline qzQuaternion QuaternionSlerpAlong(const qzQuaternion& a, const qzQuaternion& b,
                                         const qzSlerpArc& arc, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (arc.theta > 0.0f) {
        // sin((1 - t) theta) = sin(theta) cos(t theta) - cos(theta) sin(t theta): one
        // sine-cosine pair and no division. These weights keep unit quaternions at unit
        // length, so no normalisation follows.
        const float wb = std::sin(t * arc.theta) * arc.inverseSine;
        const float wa = std::cos(t * arc.theta) - arc.cosine * wb;
        return QuaternionBlend(a, b, wa, wb * arc.sign);
    }
    // Nearly equal: a straight blend, which shortens the quaternion a little.
    qzQuaternion out = QuaternionBlend(a, b, 1.0f - t, t * arc.sign);
    return QuaternionNormalize(out);
}

// The shorter arc from a to b at t, t clamped to [0, 1]. When the dot product is negative b is
// negated first, so t = 1 may give -b (the same rotation). Unit quaternions give a unit result:
// the arc's weights keep the length, and nearly equal quaternions, where the arc's sine is too
// small to divide by, are blended linearly and normalised.
inline qzQuaternion QuaternionSlerp(const qzQuaternion& a, const qzQuaternion& b, float t) {
    return QuaternionSlerpAlong(a, b, QuaternionSlerpArc(a, b), t);
}

// The rotation's axis (unit length) and angle in (-pi, pi]. Any non-zero length is divided out
// first, so a quaternion that drifted from unit length (even with |w| above 1) still gives a
// unit axis and a finite angle. A rotation of angle 0 gives the (zero) vector part as its axis;
// a quaternion of length 0.001 or less gives angle 0 about (0, 0, 1).
void QuaternionToAxisAngle(const qzQuaternion& q, qzVector3& axis, float& angle);

// The identity turned about the world X, then Y, then Z axis, each by its own draw from the
// run-time random sequence in [min, max] radians.
void RandomRotation(qzQuaternion& out, float min, float max);
