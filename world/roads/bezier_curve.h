// Curves that roads are measured and sampled along.
//
// qzBezierCurve is a Bezier curve of any degree over its own copy of the control points,
// evaluated in Bernstein form with a table of binomial coefficients built once per curve. The
// free functions measure it by stepping t in thousandths: BezierArcLength sums the chords, and
// BezierAdvance walks a given distance from a start parameter, so a caller can place things
// at even spacing along a road:
//
//     qzBezierCurve curve(int32_t(points.size()) - 1, points);
//     float t = 0.0f, covered = 0.0f;
//     while (BezierAdvance(curve, t, 50.0f, t, covered)) { Mark(BezierPointAt(curve, t)); }
//
// The stepping resolution is 0.001 in t: an advance overshoots the exact point by at most one
// step, and a length is the chord sum of about a thousand chords.
//
// qzCatmullRomCurve is the cubic Catmull-Rom segment between its second and third points, the
// first and fourth shaping the tangents. Curves with fewer than four points are padded by
// repeating their end points (see the constructor); fewer than two evaluate to the origin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math/vector3.h"

class qzBezierCurve {
public:
    // The caller passes degree = number of points - 1. A degree beyond the points given is
    // lowered to what they allow, so a curve never reads past its control points; a curve
    // without points evaluates to the origin.
    qzBezierCurve(int32_t degree, std::span<const qzVector3> controlPoints);

    qzVector3 Evaluate(float t) const;

    int32_t Degree() const { return degree_; }
    const std::vector<qzVector3>& ControlPoints() const { return controlPoints_; }
    // binom(row, column) for column <= row <= degree.
    double Binomial(int32_t row, int32_t column) const {
        return binomials_[static_cast<size_t>(row) * (degree_ + 1) + column];
    }

private:
    std::vector<qzVector3> controlPoints_;
    int32_t degree_ = -1;
    // (degree + 1) x (degree + 1), row k holding binom(k, 0) .. binom(k, k).
    std::vector<double> binomials_;
};

// Sum of the chords between samples at t = 0, 0.001, 0.002, ... up to 1.
float BezierArcLength(const qzBezierCurve& curve);

inline qzVector3 BezierPointAt(const qzBezierCurve& curve, float t) {
    return curve.Evaluate(t);
}

// Walks from startT until distance is covered: true with endT where it was reached and rest 0;
// false when the curve ended first, with endT 1 and rest the distance that was covered. A start
// outside [0, 1] is moved to the nearer end.
bool BezierAdvance(const qzBezierCurve& curve, float startT, float distance, float& endT,
                   float& rest);

class qzCatmullRomCurve {
public:
    // Only the first four points matter. Three points give the segment from the second to the
    // third with the third repeated as the outer point; two give the segment from the first to
    // the second with both repeated.
    qzCatmullRomCurve(int32_t pointCount, std::span<const qzVector3> controlPoints);

    // t in [0, 1] runs from the second point to the third.
    qzVector3 Evaluate(float t) const;

    int32_t PointCount() const { return pointCount_; }

private:
    std::vector<qzVector3> controlPoints_;
    int32_t pointCount_ = 0;
};
