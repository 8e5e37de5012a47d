// qzPlane: a plane as (a, b, c, d) with normal (a, b, c) and d the normal's dot product with any
// point of the plane. A point p lies on it when n.p = d; n.p - d is the signed distance (for a
// unit normal), positive on the side the normal points to. Frustum planes use this form.
//
// Two helpers here take planes in the device's clip-plane form a x + b y + c z + d = 0 instead
// (TransformPlane and ShadowMatrix); they say so.
#pragma once

#include <utility>

#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"

struct qzPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr qzPlane() = default;
    constexpr qzPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}

    qzVector3 Normal() const { return {a, b, c}; }
    // n.p - d: the signed distance when the normal has unit length.
    float Distance(const qzVector3& p) const { return a * p.x + b * p.y + c * p.z - d; }

    friend constexpr bool operator==(const qzPlane&, const qzPlane&) = default;
};

// Divides a, b, c and d by the normal's exact length; no zero check.
inline qzPlane& NormalizePlane(qzPlane& plane) {
    float scale = 1.0f / Vector3Length(plane.Normal());
    plane = {plane.a * scale, plane.b * scale, plane.c * scale, plane.d * scale};
    return plane;
}

// The normalised plane through three points; the normal is (p1 - p0) x (p2 - p0), so the points
// wind counter-clockwise seen from the side the normal points to.
inline qzPlane PlaneFromPoints(const qzVector3& p0, const qzVector3& p1, const qzVector3& p2) {
    qzVector3 n = Vector3Cross(p1 - p0, p2 - p0);
    qzPlane plane{n.x, n.y, n.z, Vector3Dot(p0, n)};
    return NormalizePlane(plane);
}

// The normal is kept as given, not normalised.
inline qzPlane PlaneFromPointNormal(const qzVector3& point, const qzVector3& normal) {
    return {normal.x, normal.y, normal.z, Vector3Dot(point, normal)};
}

// Two vectors (first, second) spanning the plane of the unit normal n, built from whichever
// pair of the normal's components is large enough to divide by safely.
std::pair<qzVector3, qzVector3> PlaneBasis(const qzVector3& n);

// A clip plane (a x + b y + c z + d = 0) moved by the transform M that moves the points: the
// row vector (a, b, c, d) times M's inverse. A singular M leaves the inverse as M itself (see
// MatrixInverse).
qzPlane TransformPlane(const qzPlane& plane, const qzMatrix& m);

// The planar shadow projection from a point light onto a clip plane (a x + b y + c z + d = 0):
// d' I - P L^T with P the normalised plane, L = (light, 1) and d' = P.L. The result is in the
// row-vector layout (points multiply it from the left), the layout the device's fixed-function
// world transform takes; transpose it before using it with TransformPoint.
qzMatrix ShadowMatrix(const qzVector3& light, const qzPlane& plane);
