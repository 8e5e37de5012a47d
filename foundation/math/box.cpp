/*
 * Builds centre and half-extent boxes from points, moves them by matrices and lists their corners
 * for drawing. Both point builders share one min/max scan, which reads the first point before its
 * loop. The edge and triangle index lists rely on the order in which the corners are written, so
 * all three must change together.
 */
#include "foundation/math/box.h"

#include <cmath>

namespace {

qzBox BoxOfRange(const qzVector3* points, int count) {
    qzVector3 low = points[0];
    qzVector3 high = points[0];
    auto grow = [](float value, float& low, float& high) {
        if (value < low) {
            low = value;
        } else if (value > high) {
            high = value;
        }
    };
    for (int i = 1; i < count; ++i) {
        grow(points[i].x, low.x, high.x);
        grow(points[i].y, low.y, high.y);
        grow(points[i].z, low.z, high.z);
    }
    qzVector3 centre = Vector3Divide(low + high, 2.0f);
    return {centre, high - centre};
}

}  // namespace

qzBox BoxFromPoints(const qzVector3* points, int first, int count) {
    return BoxOfRange(points + first, count);
}

qzBox BoxFromPointRange(const std::vector<qzVector3>& points, int first, int count) {
    if (count <= 0) {
        return {};
    }
    return BoxOfRange(points.data() + first, count);
}

qzBox TransformBox(const qzBox& box, const qzMatrix& matrix) {
    const float* m = matrix.m;
    const qzVector3& h = box.halfExtents;
    // Absolute sums give the farthest any corner reaches along each axis: a quarter turn about Z
    // takes half extents (1, 2, 3) to (2, 1, 3).
    return {matrix.TransformPoint(box.centre),
            {std::fabs(m[0] * h.x) + std::fabs(m[1] * h.y) + std::fabs(m[2] * h.z),
             std::fabs(m[4] * h.x) + std::fabs(m[5] * h.y) + std::fabs(m[6] * h.z),
             std::fabs(m[8] * h.x) + std::fabs(m[9] * h.y) + std::fabs(m[10] * h.z)}};
}

std::array<qzVector3, 8> BoxCorners(const qzBox& box) {
    const qzVector3& c = box.centre;
    const qzVector3& h = box.halfExtents;
    return {{
        {c.x - h.x, c.y - h.y, c.z - h.z},
        {c.x + h.x, c.y - h.y, c.z - h.z},
        {c.x + h.x, c.y + h.y, c.z - h.z},
        {c.x - h.x, c.y + h.y, c.z - h.z},
        {c.x - h.x, c.y - h.y, c.z + h.z},
        {c.x + h.x, c.y - h.y, c.z + h.z},
        {c.x + h.x, c.y + h.y, c.z + h.z},
        {c.x - h.x, c.y + h.y, c.z + h.z},
    }};
}

void BoxEdgeIndices(const qzBox& box, std::array<qzVector3, 8>& corners,
                    std::array<int32_t, 24>& indices) {
    corners = BoxCorners(box);
    // A ring round the -Y face, the same round +Y, then the four edges joining them.
    indices = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
}

void BoxTriangleIndices(std::array<uint16_t, 36>& out) {
    // Two triangles per face in the order -Z, -X, +Y, +X, -Y, +Z, each wound so that (b - a) x (c
    // - a) points outwards.
    out = {0, 2, 1, 0, 3, 2, 3, 0, 4, 3, 4, 7, 2, 3, 6, 3, 7, 6,
           1, 2, 5, 2, 6, 5, 0, 1, 4, 1, 5, 4, 4, 5, 7, 5, 6, 7};
}
