#include "model/animation/quaternion_interpolation.h"

#include "foundation/math/random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

qzQuaternion Blend(const qzQuaternion& a, const qzQuaternion& b, float wa, float wb) {
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

}  // namespace

qzSlerpArc QuaternionSlerpArc(const qzQuaternion& a, const qzQuaternion& b) {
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

qzQuaternion QuaternionSlerpAlong(const qzQuaternion& a, const qzQuaternion& b,
                                  const qzSlerpArc& arc, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (arc.theta > 0.0f) {
        // sin((1 - t) theta) = sin(theta) cos(t theta) - cos(theta) sin(t theta): one
        // sine-cosine pair and no division. These weights keep unit quaternions at unit
        // length, so no normalisation follows.
        const float wb = std::sin(t * arc.theta) * arc.inverseSine;
        const float wa = std::cos(t * arc.theta) - arc.cosine * wb;
        return Blend(a, b, wa, wb * arc.sign);
    }
    // Nearly equal: a straight blend, which shortens the quaternion a little.
    qzQuaternion out = Blend(a, b, 1.0f - t, t * arc.sign);
    return QuaternionNormalize(out);
}

qzQuaternion QuaternionSlerp(const qzQuaternion& a, const qzQuaternion& b, float t) {
    return QuaternionSlerpAlong(a, b, QuaternionSlerpArc(a, b), t);
}

void QuaternionToAxisAngle(const qzQuaternion& q, qzVector3& axis, float& angle) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.001f)) {
        angle = 0.0f;
        axis = {0.0f, 0.0f, 1.0f};
        return;
    }
    const qzVector3 vector{q.x / length, q.y / length, q.z / length};
    // sin(angle / 2) of the unit quaternion is the vector part's length; with it the angle comes
    // from atan2, which keeps its precision near 0 and pi where acos(w) loses it, and needs no
    // clamping of w.
    const float halfSine = Vector3Length(vector);
    angle = 2.0f * std::atan2(halfSine, q.w / length);
    axis = halfSine > 0.0f ? Vector3Scale(vector, 1.0f / halfSine) : vector;
    constexpr float kPi = std::numbers::pi_v<float>;
    while (angle > kPi) {
        angle -= 2.0f * kPi;
    }
    while (angle < -kPi) {
        angle += 2.0f * kPi;
    }
}

void RandomRotation(qzQuaternion& out, float min, float max) {
    out = qzQuaternion();
    QuaternionRotateWorldAxis(out, {1.0f, 0.0f, 0.0f}, RandomFloat(min, max));
    QuaternionRotateWorldAxis(out, {0.0f, 1.0f, 0.0f}, RandomFloat(min, max));
    QuaternionRotateWorldAxis(out, {0.0f, 0.0f, 1.0f}, RandomFloat(min, max));
}
