// qzBox: an axis-aligned box as a centre and half extents, the form visibility tests and
// bounds use. Helpers build boxes around point sets, move them by transforms, and give their
// corners with edge and triangle index lists for drawing.
//
// Corner numbering, shared with the camera's screen bounds: with c the centre and X, Y, Z the
// half extents along the axes, corners 0..3 are c - Z with (-X -Y), (+X -Y), (+X +Y), (-X +Y),
// and corners 4..7 the same four at c + Z.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"

struct qzBox {
    qzVector3 centre;
    qzVector3 halfExtents;

    qzVector3 Min() const { return centre - halfExtents; }
    qzVector3 Max() const { return centre + halfExtents; }

    friend constexpr bool operator==(const qzBox&, const qzBox&) = default;
};

// The box of points[first .. first + count - 1]; the first point is always read, so count must
// be at least 1.
qzBox BoxFromPoints(const qzVector3* points, int first, int count);

// The same over a list; a count of 0 gives the zero box.
qzBox BoxFromPointRange(const std::vector<qzVector3>& points, int first, int count);

// The axis-aligned box enclosing the transformed box.
qzBox TransformBox(const qzBox& box, const qzMatrix& m);

std::array<qzVector3, 8> BoxCorners(const qzBox& box);

// The corners and 24 indices pairing them into the 12 edges, for line drawing.
void BoxEdgeIndices(const qzBox& box, std::array<qzVector3, 8>& corners,
                    std::array<int32_t, 24>& indices);

// 36 indices into the corners forming the 12 faces' triangles.
void BoxTriangleIndices(std::array<uint16_t, 36>& out);
