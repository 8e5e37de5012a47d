#include "world/roads/bezier_curve.h"

#include <algorithm>
#include <cmath>

namespace {

// The parameter step of the arc-length walks.
constexpr float kArcStep = 0.001f;

float Distance(const qzVector3& a, const qzVector3& b) {
    return Vector3Length(Vector3Subtract(a, b));
}

}  // namespace

qzBezierCurve::qzBezierCurve(int32_t degree, std::span<const qzVector3> controlPoints)
    : controlPoints_(controlPoints.begin(), controlPoints.end()) {
    int32_t allowed = static_cast<int32_t>(std::min<size_t>(controlPoints_.size(), INT32_MAX)) - 1;
    degree_ = std::clamp(degree, -1, allowed);
    controlPoints_.resize(static_cast<size_t>(degree_ + 1));
    const size_t width = static_cast<size_t>(degree_ + 1);
    binomials_.assign(width * width, 0.0);
    // Pascal's rule, row by row; row k starts and ends with 1.
    for (size_t k = 0; k < width; ++k) {
        double* row = &binomials_[k * width];
        row[0] = 1.0;
        row[k] = 1.0;
        for (size_t i = 1; i < k; ++i) {
            const double* above = &binomials_[(k - 1) * width];
            row[i] = above[i - 1] + above[i];
        }
    }
}

qzVector3 qzBezierCurve::Evaluate(float t) const {
    if (degree_ < 0) {
        return kZeroVector3;
    }
    // Horner-like nesting of the Bernstein sum: each step multiplies everything so far by
    // (1 - t) once more, so no power of (1 - t) is ever formed on its own.
    const int32_t n = degree_;
    const double s = 1.0 - static_cast<double>(t);
    const qzVector3& first = controlPoints_[0];
    double x = first.x * s;
    double y = first.y * s;
    double z = first.z * s;
    double power = t;
    for (int32_t i = 1; i < n; ++i) {
        const double weight = power * Binomial(n, i);
        const qzVector3& p = controlPoints_[static_cast<size_t>(i)];
        x = s * (x + p.x * weight);
        y = s * (y + p.y * weight);
        z = s * (z + p.z * weight);
        power *= t;
    }
    const qzVector3& last = controlPoints_[static_cast<size_t>(n)];
    return {static_cast<float>(x + last.x * power), static_cast<float>(y + last.y * power),
            static_cast<float>(z + last.z * power)};
}

float BezierArcLength(const qzBezierCurve& curve) {
    qzVector3 previous = curve.Evaluate(0.0f);
    float sum = 0.0f;
    // t is summed in single precision, as the road code measures it, so the last sample falls
    // a little short of 1.
    for (float t = 0.0f; t <= 1.0f; t += kArcStep) {
        qzVector3 p = curve.Evaluate(t);
        sum += Distance(p, previous);
        previous = p;
    }
    return sum;
}

bool BezierAdvance(const qzBezierCurve& curve, float startT, float distance, float& endT,
                   float& rest) {
    // A walk starts on the curve. Far below 0 the step would also vanish in the float's
    // rounding and the walk would never end.
    startT = std::isnan(startT) ? 1.0f : std::clamp(startT, 0.0f, 1.0f);
    qzVector3 previous = curve.Evaluate(startT);
    float remaining = distance;
    for (float t = startT; t <= 1.0f; t += kArcStep) {
        qzVector3 p = curve.Evaluate(t);
        float left = remaining - Distance(p, previous);
        if (left <= 0.0f) {
            endT = t;
            rest = 0.0f;
            return true;
        }
        previous = p;
        remaining = left;
    }
    endT = 1.0f;
    rest = distance - remaining;
    return false;
}

qzCatmullRomCurve::qzCatmullRomCurve(int32_t pointCount, std::span<const qzVector3> controlPoints)
    : pointCount_(static_cast<int32_t>(
          std::clamp<int64_t>(pointCount, 0, static_cast<int64_t>(controlPoints.size())))) {
    controlPoints_.assign(controlPoints.begin(), controlPoints.begin() + pointCount_);
}

qzVector3 qzCatmullRomCurve::Evaluate(float t) const {
    if (pointCount_ < 2) {
        return kZeroVector3;
    }
    const std::vector<qzVector3>& p = controlPoints_;
    qzVector3 p0, p1, p2, p3;
    if (pointCount_ == 2) {
        p0 = p[0], p1 = p[0], p2 = p[1], p3 = p[1];
    } else if (pointCount_ == 3) {
        p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[2];
    } else {
        p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    qzVector3 sum = p1 * 2.0f;
    sum += (p2 - p0) * t;
    sum += (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2;
    sum += (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3;
    return sum * 0.5f;
}
