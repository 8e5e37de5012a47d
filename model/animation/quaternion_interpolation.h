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

// The shorter arc from a to b at t, t clamped to [0, 1]. When the dot product is negative b is
// negated first, so t = 1 may give -b (the same rotation). Unit quaternions give a unit result:
// the arc's weights keep the length, and nearly equal quaternions, where the arc's sine is too
// small to divide by, are blended linearly and normalised.
qzQuaternion QuaternionSlerp(const qzQuaternion& a, const qzQuaternion& b, float t);

// The arc between two rotations, measured once for any number of QuaternionSlerp calls
// between the same pair (an animation measures each pair of neighbouring keys when it loads).
struct qzSlerpArc {
    float theta = 0.0f;        // the angle between them; 0 when they are nearly equal
    float inverseSine = 0.0f;  // 1 / sin(theta)
    float cosine = 1.0f;       // cos(theta)
    float sign = 1.0f;         // -1 when the second is taken negated (the shorter arc)
};
qzSlerpArc QuaternionSlerpArc(const qzQuaternion& a, const qzQuaternion& b);
// QuaternionSlerp (a, b, t) with the arc measured before.
qzQuaternion QuaternionSlerpAlong(const qzQuaternion& a, const qzQuaternion& b,
                                  const qzSlerpArc& arc, float t);

// The rotation's axis (unit length) and angle in (-pi, pi]. Any non-zero length is divided out
// first, so a quaternion that drifted from unit length (even with |w| above 1) still gives a
// unit axis and a finite angle. A rotation of angle 0 gives the (zero) vector part as its axis;
// a quaternion of length 0.001 or less gives angle 0 about (0, 0, 1).
void QuaternionToAxisAngle(const qzQuaternion& q, qzVector3& axis, float& angle);

// The identity turned about the world X, then Y, then Z axis, each by its own draw from the
// run-time random sequence in [min, max] radians.
void RandomRotation(qzQuaternion& out, float min, float max);
