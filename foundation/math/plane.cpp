/*
 * Closed-form plane helpers without shared state: a basis within a plane, a plane moved by a
 * matrix, and a shadow projection onto one.
 */
#include "foundation/math/plane.h"

#include <cmath>

std::pair<qzVector3, qzVector3> PlaneBasis(const qzVector3& n) {
    constexpr float kHalfSqrt2 = 0.70710677f;
    qzVector3 u, v;
    // For a unit n either branch has s of about 0.5 or more, so the division stays
    // well-conditioned. Both give u = n x v: n = (0, 0, 1) yields v = (0, -1, 0) and u = (1, 0,
    // 0).
    if (std::fabs(n.z) > kHalfSqrt2) {
        float s = n.y * n.y + n.z * n.z;
        float k = 1.0f / std::sqrt(s);
        v = {0.0f, -n.z * k, n.y * k};
        u = {s * k, -n.x * v.z, n.x * v.y};
    } else {
        float s = n.x * n.x + n.y * n.y;
        float k = 1.0f / std::sqrt(s);
        v = {-n.y * k, n.x * k, 0.0f};
        u = {-n.z * v.y, n.z * v.x, s * k};
    }
    return {u, v};
}

qzPlane TransformPlane(const qzPlane& plane, const qzMatrix& m) {
    // A point p on the plane moves to M p, so the plane P^T p = 0 becomes (P^T M^-1) p' = 0.
    const qzMatrix inverseMatrix = MatrixInverse(m);
    const float* inverse = inverseMatrix.m;
    const float p[4] = {plane.a, plane.b, plane.c, plane.d};
    float out[4];
    for (int column = 0; column < 4; ++column) {
        // Moving the plane x = 2 by 5 along x turns (1, 0, 0, -2) into (1, 0, 0, -7).
        out[column] = p[0] * inverse[column] + p[1] * inverse[4 + column] +
                      p[2] * inverse[8 + column] + p[3] * inverse[12 + column];
    }
    return {out[0], out[1], out[2], out[3]};
}

qzMatrix ShadowMatrix(const qzVector3& light, const qzPlane& plane) {
    qzPlane p = plane;
    NormalizePlane(p);
    const float l[4] = {light.x, light.y, light.z, 1.0f};
    const float pl[4] = {p.a, p.b, p.c, p.d};
    float dot = pl[0] * l[0] + pl[1] * l[1] + pl[2] * l[2] + pl[3] * l[3];
    qzMatrix out;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A point p maps to dot * p - (p.P) * L. With the light at (0, 10, 0) over y = 0, (1,
            // 5, 0) becomes (10, 0, 0, 5), which is (2, 0, 0) after dividing by w.
            out.m[4 * row + column] = (row == column ? dot : 0.0f) - pl[row] * l[column];
        }
    }
    return out;
}
