#include "model/animation/quaternion_interpolation.h"

#include "foundation/math/random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

qzQuaternion QuaternionSlerp(const qzQuaternion& a, const qzQuaternion& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    qzQuaternion to = b;
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        to = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa;
    float wb;
    if (1.0f - d > 0.0001f) {
        const float theta = std::acos(d);
        const float inverseSine = 1.0f / std::sin(theta);
        wa = std::sin((1.0f - t) * theta) * inverseSine;
        wb = std::sin(t * theta) * inverseSine;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    qzQuaternion out{wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z,
                     wa * a.w + wb * to.w};
    return QuaternionNormalize(out);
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
