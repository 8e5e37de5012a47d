/*
 * Checks planes, boxes, spheres, rectangles and the icosphere against values worked out by hand,
 * and against properties that must hold for seeded random input. Planes come in two forms: the
 * constructors and Distance use n.p = d, while TransformPlane and ShadowMatrix take the clip-plane
 * form n.p + d = 0, so the sign of d depends on the function. The mesh tests rely on one winding
 * rule, with (b - a) x (c - a) pointing outwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "foundation/math/box.h"
#include "foundation/math/icosphere.h"
#include "foundation/math/plane.h"
#include "foundation/math/rect.h"
#include "foundation/math/sphere.h"
#include "math_test_support.h"

namespace {

TEST(Plane, FromPointsAndFromPointNormal) {
    // The expected normal is (p1 - p0) x (p2 - p0) at unit length, and d is its dot product with
    // p0. In the third case the edges (2, 0, 0) and (0, 5, 0) give (0, 0, 10), which becomes (0,
    // 0, 1) with d = 3. Swapping p1 and p2, as in the second case, flips the normal.
    struct Case {
        qzVector3 p0, p1, p2;
        qzPlane expected;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1, 0}},
        {{0, 0, 3}, {2, 0, 3}, {0, 5, 3}, {0, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaneFromPoints(c.p0, c.p1, c.p2), c.expected);
    }
    // The normal is kept at its given length, so d = 2 * 5 = 10.
    EXPECT_EQ(PlaneFromPointNormal({0, 0, 5}, {0, 0, 2}), (qzPlane{0, 0, 2, 10}));
    qzPlane plane{0, 3, 4, 10};
    // The normal (0, 3, 4) has length 5, and d is divided along with it: 10 / 5 = 2.
    EXPECT_EQ(NormalizePlane(plane), (qzPlane{0, 0.6f, 0.8f, 2}));
    // At unit length this is 0.8 * 5 - 2 = 2; the raw coefficients would give 4 * 5 - 10 = 10.
    EXPECT_FLOAT_EQ(plane.Distance({0, 0, 5}), 2.0f);
}

TEST(Plane, BasisSpansThePlane) {
    // Many bases span the same plane, so these two cases pin the chosen one. In both, first x
    // second is the negated normal.
    auto basis = PlaneBasis({0, 0, 1});
    EXPECT_EQ(basis.first, (qzVector3{1, 0, 0}));
    EXPECT_EQ(basis.second, (qzVector3{0, -1, 0}));
    basis = PlaneBasis({1, 0, 0});
    EXPECT_EQ(basis.first, (qzVector3{0, 0, 1}));
    EXPECT_EQ(basis.second, (qzVector3{0, 1, 0}));

    SeededInputs inputs(142);
    for (int i = 0; i < 200; ++i) {
        qzVector3 n = inputs.UnitVector();
        auto [u, v] = PlaneBasis(n);
        EXPECT_NEAR(Vector3Dot(u, n), 0, 1e-6f);
        EXPECT_NEAR(Vector3Dot(v, n), 0, 1e-6f);
        EXPECT_NEAR(Vector3Dot(u, v), 0, 1e-6f);
        EXPECT_NEAR(Vector3Length(u), 1, 1e-6f);
        EXPECT_NEAR(Vector3Length(v), 1, 1e-6f);
    }
}

TEST(PlaneProperty, TransformPlaneFollowsTheTransformedPoints) {
    SeededInputs inputs(1420);
    for (int i = 0; i < 100; ++i) {
        qzMatrix m = inputs.Rigid();
        // Uneven scaling keeps a normal from turning like an ordinary direction, so a transform
        // that merely rotated it would fail here. Factors from 0.5 to 2 keep the matrix
        // invertible.
        m.PreScale({inputs.Uniform(0.5f, 2), inputs.Uniform(0.5f, 2), inputs.Uniform(0.5f, 2)});
        qzVector3 n = inputs.UnitVector();
        qzVector3 onPlane = inputs.Vector(10);
        // Clip-plane form: n.p + d = 0.
        qzPlane clip{n.x, n.y, n.z, -Vector3Dot(n, onPlane)};
        qzPlane moved = TransformPlane(clip, m);
        auto [u, v] = PlaneBasis(n);
        // Three points that are not in line fix the plane, so checking these is enough.
        for (const qzVector3& p : {onPlane, onPlane + u * 3.0f, onPlane - v * 2.0f}) {
            qzVector3 q = m.TransformPoint(p);
            float residual = moved.a * q.x + moved.b * q.y + moved.c * q.z + moved.d;
            // The residual grows with the length of the moved normal, which need not be 1, so the
            // tolerance is scaled by that length.
            EXPECT_NEAR(
                residual, 0,
                2e-3f * std::sqrt(moved.a * moved.a + moved.b * moved.b + moved.c * moved.c) +
                    1e-4f);
        }
    }
}

TEST(Plane, ShadowMatrixProjectsOntoThePlaneAwayFromTheLight) {
    const qzVector3 light{1, 10, 2};
    const qzPlane ground{0, 2, 0, 0};  // y = 0 in the clip-plane form, not yet unit length
    const qzMatrix shadow = ShadowMatrix(light, ground);
    // Row-vector layout: the point multiplies from the left.
    const qzVector3 p{3, 4, -1};
    const float in[4] = {p.x, p.y, p.z, 1};
    float out[4] = {};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out[column] += in[row] * shadow.m[4 * row + column];
        }
    }
    ASSERT_GT(out[3], 0.0f);  // stays in front for a light above the plane
    // The matrix gives homogeneous coordinates, so the point is found only after dividing by the
    // fourth one.
    qzVector3 projected{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    EXPECT_NEAR(projected.y, 0, 1e-5f);
    // On the ray from the light through p: light + (p - light) * 10/6.
    EXPECT_TRUE(NearVector(projected, light + (p - light) * (10.0f / 6.0f), 1e-4f));
}

TEST(Box, FromPoints) {
    const qzVector3 points[] = {{9, 9, 9}, {1, 2, 3}, {-1, 5, 0}, {3, -2, 1}};
    // Starting at index 1 leaves out (9, 9, 9), which would widen the box. The other three points
    // span (-1, -2, 0) to (3, 5, 3), so the centre is (1, 1.5, 1.5).
    qzBox box = BoxFromPoints(points, 1, 3);
    EXPECT_EQ(box.centre, (qzVector3{1, 1.5f, 1.5f}));
    EXPECT_EQ(box.halfExtents, (qzVector3{2, 3.5f, 1.5f}));
    EXPECT_EQ(BoxFromPoints(points, 1, 1), (qzBox{{1, 2, 3}, {0, 0, 0}}));

    std::vector<qzVector3> list(points, points + 4);
    EXPECT_EQ(BoxFromPointRange(list, 1, 3), box);
    // The last argument is a count: zero points give a zero box, not one around the first point.
    EXPECT_EQ(BoxFromPointRange(list, 0, 0), (qzBox{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(BoxFromPointRange({}, 0, 0), (qzBox{{0, 0, 0}, {0, 0, 0}}));
}

TEST(Box, TransformEnclosesTheMovedBox) {
    const qzBox box{{1, 0, 0}, {2, 1, 3}};
    // A quarter turn about z takes the centre (1, 0, 0) to (0, 1, 0) before the move by 10, and
    // swaps the x and y half extents.
    qzMatrix turn = MatrixFromAxisAnglePosition({0, 0, 1}, 1.5707964f, {10, 0, 0});
    qzBox moved = TransformBox(box, turn);
    EXPECT_TRUE(NearVector(moved.centre, {10, 1, 0}, 1e-6f));
    EXPECT_TRUE(NearVector(moved.halfExtents, {1, 2, 3}, 1e-6f));
    // Every transformed corner lies inside the result, for an arbitrary turn.
    qzMatrix tilt = MatrixFromAxisAnglePosition(Vector3Normalized({1, 2, 3}), 0.7f, {1, 2, 3});
    qzBox tilted = TransformBox(box, tilt);
    for (const qzVector3& corner : BoxCorners(box)) {
        qzVector3 offset = tilt.TransformPoint(corner) - tilted.centre;
        EXPECT_LE(std::fabs(offset.x), tilted.halfExtents.x + 1e-5f);
        EXPECT_LE(std::fabs(offset.y), tilted.halfExtents.y + 1e-5f);
        EXPECT_LE(std::fabs(offset.z), tilted.halfExtents.z + 1e-5f);
    }
}

TEST(Box, CornersEdgesAndTrianglesShareOneNumbering) {
    const qzBox box{{0, 0, 0}, {1, 2, 3}};
    std::array<qzVector3, 8> corners;
    std::array<int32_t, 24> edges;
    BoxEdgeIndices(box, corners, edges);
    EXPECT_EQ(corners[0], (qzVector3{-1, -2, -3}));
    EXPECT_EQ(corners[2], (qzVector3{1, 2, -3}));
    EXPECT_EQ(corners[7], (qzVector3{-1, 2, 3}));
    // Each edge joins corners that differ along exactly one axis, and all twelve are distinct.
    std::set<std::pair<int, int>> distinct;
    for (int e = 0; e < 12; ++e) {
        qzVector3 d = corners[edges[2 * e]] - corners[edges[2 * e + 1]];
        EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1) << "edge " << e;
        // Sorting the two ends makes an edge listed in both directions count once.
        distinct.insert(std::minmax(edges[2 * e], edges[2 * e + 1]));
    }
    EXPECT_EQ(distinct.size(), 12u);

    std::array<uint16_t, 36> triangles;
    BoxTriangleIndices(triangles);
    for (int t = 0; t < 12; ++t) {
        const qzVector3& a = corners[triangles[3 * t]];
        const qzVector3& b = corners[triangles[3 * t + 1]];
        const qzVector3& c = corners[triangles[3 * t + 2]];
        // The box is convex, so the line from its centre to the middle of a triangle points
        // outwards. A positive dot product then proves the winding, provided the triangle indices
        // use the corner numbering of BoxEdgeIndices.
        qzVector3 outward = (a + b + c) * (1.0f / 3.0f) - box.centre;
        EXPECT_GT(Vector3Dot(Vector3Cross(b - a, c - a), outward), 0) << "triangle " << t;
    }
}

TEST(Sphere, SurfaceAndTouchingCountAsInside) {
    const qzSphere unit{{0, 0, 0}, 1};
    EXPECT_TRUE(unit.ContainsPoint({1, 0, 0}));
    EXPECT_FALSE(unit.ContainsPoint({1.0001f, 0, 0}));
    // The centres are 2 apart, exactly the sum of the radii.
    EXPECT_TRUE(unit.IntersectsSphere({{2, 0, 0}, 1}));
    EXPECT_FALSE(unit.IntersectsSphere({{2.0001f, 0, 0}, 1}));
    EXPECT_TRUE(unit.IntersectsSphere({{0, 0, 0}, 0.1f}));
}

TEST(Rect, EdgesTruncationAndTranslation) {
    struct Case {
        qzPoint2 p;
        bool inside;
    } cases[] = {{{10, 5}, false},
                 {{0, 0}, true},
                 {{9.99f, 9.99f}, true},
                 {{5, 10}, false},
                 {{-0.01f, 5}, false}};
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on a
    // border shared by two adjacent rectangles falls in just one.
    const qzFloatRect rect{0, 0, 10, 10};
    for (const Case& c : cases) {
        EXPECT_EQ(RectContainsPoint(rect, c.p), c.inside) << c.p.x << ", " << c.p.y;
    }
    // Conversion cuts towards zero: -0.5 becomes 0, where rounding down would give -1.
    EXPECT_EQ(RectFromFloats({-0.5f, 1.9f, 2.5f, 3.99f}), (qzIntRect{0, 1, 2, 3}));
    EXPECT_EQ(RectTranslate({1, 2, 3, 4}, {10, 20}), (qzFloatRect{11, 22, 13, 24}));
}

TEST(Icosphere, DepthsGiveTheExpectedMesh) {
    // Each level splits a triangle into four, so there are 20 * 4^depth triangles with three
    // indices each: 60, 240, 960. Shared vertices are stored once, giving 10 * 4^depth + 2. A
    // negative depth acts like 0.
    struct Case {
        int depth;
        size_t vertices, indices;
    } cases[] = {{-1, 12, 60}, {0, 12, 60}, {1, 42, 240}, {2, 162, 960}};
    for (const Case& c : cases) {
        std::vector<qzVector3> vertices;
        std::vector<int32_t> indices;
        BuildIcosphere(vertices, indices, c.depth);
        EXPECT_EQ(vertices.size(), c.vertices) << "depth " << c.depth;
        EXPECT_EQ(indices.size(), c.indices) << "depth " << c.depth;
        for (const qzVector3& v : vertices) {
            EXPECT_NEAR(Vector3Length(v), 1.0f, 1e-6f);
        }
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            const qzVector3& a = vertices[indices[t]];
            const qzVector3& b = vertices[indices[t + 1]];
            const qzVector3& cc = vertices[indices[t + 2]];
            EXPECT_GT(Vector3Dot(Vector3Cross(b - a, cc - a), a + b + cc), 0);
        }
    }
}

TEST(Icosphere, AppendsAndReusesExistingVertices) {
    // The existing vertex and index must survive, and new indices have to count from the start of
    // the whole list. The first new one is therefore 1, not 0.
    std::vector<qzVector3> vertices{{5, 5, 5}};
    std::vector<int32_t> indices{0};
    BuildIcosphere(vertices, indices, 0);
    EXPECT_EQ(vertices.size(), 13u);
    EXPECT_EQ(indices.size(), 61u);
    EXPECT_EQ(indices[1], 1);
    // A second mesh finds every vertex already present.
    BuildIcosphere(vertices, indices, 0);
    EXPECT_EQ(vertices.size(), 13u);
    EXPECT_EQ(indices.size(), 121u);
    EXPECT_EQ(FindVertex(vertices, {5, 5, 5}), 0);
    EXPECT_EQ(FindVertex(vertices, {5, 5, 6}), -1);
}

}  // namespace
