#include "model/animation/quaternion_interpolation.h"

#include "foundation/math/random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
