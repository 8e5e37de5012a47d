/*
 * Checks a triangle mesh, hands it to ODE for collision, and answers short segment and box
 * questions from its own grid over the x-z plane. Build copies the caller's arrays, swaps in a new
 * search structure for the geometries over the data and drops the old grid; the next SegmentHits
 * makes the grid again. BoxMeetsNoTriangle and BuiltTriangle use that grid when it exists but do
 * not make it. During collision tests ODE calls TriangleCallback, which lets the owners of both
 * geometries leave a triangle out. SegmentHits writes to the stamps kept in the data, so queries
 * on one mesh must not overlap.
 */
#include "model/physics/tri_mesh.h"

#include "foundation/console.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_messages.h"
#include "model/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qz::physics;

// The structure exists before any Build, so a geometry can be created over data that is still
// empty.
qzTriMeshData::qzTriMeshData() : data_(dGeomTriMeshDataCreate()) {}

qzTriMeshData::~qzTriMeshData() {
    dGeomTriMeshDataDestroy(data_);
}

void qzTriMeshData::ReleaseUse() {
    // The count starts at one, so the creator owes one ReleaseUse without ever calling AddUse. The
    // object may be gone when this returns, so the caller must not touch it afterwards.
    if (--useCount_ <= 0) {
        delete this;
    }
}

namespace {

// Why the arrays are not a mesh the library can search, or null when they are.
const char* MeshFault(const std::vector<qzVector3>& vertices,
                      const std::vector<qzTriMeshData::Triangle>& triangles) {
    if (vertices.empty() || triangles.empty()) {
        return "no vertices or no triangles";
    }
    for (const qzVector3& v : vertices) {
        if (!IsFinite(v)) {
            return "a non-finite vertex";
        }
    }
    bool anyArea = false;
    for (const qzTriMeshData::Triangle& t : triangles) {
        // All three indices are checked before the cross product below, which reads the vertices
        // through them.
        for (uint32_t index : t) {
            if (index >= vertices.size()) {
                return "a vertex index past the vertices";
            }
        }
        qzVector3 normal =
            Vector3Cross(vertices[t[1]] - vertices[t[0]], vertices[t[2]] - vertices[t[0]]);
        // One triangle with area is enough. Flat ones among the others stay in the mesh, so
        // triangle numbers keep matching the caller's array.
        anyArea = anyArea || Vector3LengthSquared(normal) > 0.0f;
    }
    return anyArea ? nullptr : "only zero-area triangles";
}

}  // namespace

bool qzTriMeshData::Build() {
    // The library searches the arrays in place, so it gets a copy the caller cannot change.
    dTriMeshDataID fresh = dGeomTriMeshDataCreate();
    // The arrays are checked before anything is replaced, but a refused mesh does not keep its
    // former shape: the still empty new structure takes the old one's place further down, and the
    // geometries then collide with nothing.
    const char* fault = MeshFault(vertices_, triangles_);
    if (fault != nullptr) {
        ConsolePrintf(&g_Console,
                      "qzTriMeshData: %s (%d vertices, %d triangles); the mesh stays empty", fault,
                      static_cast<int>(vertices_.size()), static_cast<int>(triangles_.size()));
        builtVertices_.clear();
        builtTriangles_.clear();
        built_ = false;
        gridBuilt_ = false;
    } else {
        builtVertices_ = vertices_;
        builtTriangles_ = triangles_;
        // The grid describes the former arrays, so it is only marked as out of date here.
        // SegmentHits pays for a new one when it is first asked.
        gridBuilt_ = false;
        // The library is given strides and counts, with three indices for each triangle: 2
        // triangles make 6 indices. It reads these two vectors in place, so they must not be
        // resized or changed until another structure has replaced this one.
        dGeomTriMeshDataBuildSingle(fresh, builtVertices_.data(), sizeof(qzVector3),
                                    static_cast<int>(builtVertices_.size()), builtTriangles_.data(),
                                    static_cast<int>(3 * builtTriangles_.size()), sizeof(Triangle));
        built_ = true;
    }
    // Geometries over this data move to the new search structure.
    for (qzTriMeshGeometry* mesh : users_) {
        if (mesh->GetShapeId() != nullptr) {
            dGeomTriMeshSetData(mesh->GetShapeId(), fresh);
        }
    }
    // The old structure goes only after every geometry has been moved off it; destroying it
    // earlier would leave them pointing at freed memory.
    dGeomTriMeshDataDestroy(data_);
    data_ = fresh;
    return built_;
}

namespace {

// The grid's cells: about two for every triangle, at most this many.
constexpr int64_t kMostCells = 1 << 21;
// A segment crossing more cells than this is quicker in the library's tree.
constexpr int64_t kMostCellsASegment = 256;
// Up to this many cells in a segment's box are simply all looked at; a longer slanting segment
// looks only at the cells along it.
constexpr int64_t kFewCells = 8;

// Where the segment meets the triangle (either face), as a distance along it; false for not.
bool SegmentMeetsTriangle(const qzVector3& origin, const qzVector3& direction, float length,
                          const qzVector3& v0, const qzVector3& v1, const qzVector3& v2,
                          float& distance) {
    // This is the Möller-Trumbore test. It solves for the distance t and the weights u and v of
    // the second and third corner without first computing the plane. Doubles keep the differences
    // and products of float coordinates from losing the digits that decide a hit near an edge.
    const double e1[3] = {double(v1.x) - v0.x, double(v1.y) - v0.y, double(v1.z) - v0.z};
    const double e2[3] = {double(v2.x) - v0.x, double(v2.y) - v0.y, double(v2.z) - v0.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means the segment runs parallel to the triangle or the triangle has
    // no area, and dividing by it would give meaningless weights. Its sign is ignored, which is
    // why both faces count.
    if (std::fabs(det) < 1e-12) {
        return false;
    }
    const double inverse = 1.0 / det;
    const double s[3] = {double(origin.x) - v0.x, double(origin.y) - v0.y, double(origin.z) - v0.z};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inverse;
    if (u < 0.0 || u > 1.0) {
        return false;
    }
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                         s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inverse;
    if (v < 0.0 || u + v > 1.0) {
        return false;
    }
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inverse;
    // The start of the segment counts and its end does not, so a segment of length zero meets
    // nothing.
    if (t < 0.0 || t >= length) {
        return false;
    }
    distance = static_cast<float>(t);
    return true;
}

void SortNearestFirst(std::vector<qzTriMeshData::SegmentHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        // Equal distances are ordered by triangle number, since std::sort does not keep the order
        // of equals. A segment through an edge shared by triangles 3 and 7 thus lists 3 first,
        // whichever cell was searched first.
        return a.distance < b.distance || (a.distance == b.distance && a.triangle < b.triangle);
    });
}

}  // namespace

// Needs a successful Build before it, as it reads the first vertex unasked; SegmentHits checks
// built_ first.
void qzTriMeshData::BuildGrid() {
    gridBuilt_ = true;
    float minX = builtVertices_[0].x, maxX = minX, minZ = builtVertices_[0].z, maxZ = minZ;
    for (const qzVector3& v : builtVertices_) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
    }
    // A mesh standing upright along one axis has no width or no depth; the small minimum keeps the
    // cell side above zero, so nothing below divides by zero.
    const double width = std::max(double(maxX) - minX, 1e-3);
    const double depth = std::max(double(maxZ) - minZ, 1e-3);
    const double cells =
        std::clamp<double>(2.0 * double(builtTriangles_.size()), 1.0, double(kMostCells));
    // Square cells are aimed at first. With 100 triangles over 200 by 100 units, 200 cells are
    // wanted, the side is sqrt(20000 / 200) = 10, and the grid becomes 20 by 10. The sizes are
    // then derived again from the rounded counts, so the cells span the mesh exactly.
    const double side = std::sqrt(width * depth / cells);
    gridNx_ = static_cast<int32_t>(std::clamp(std::ceil(width / side), 1.0, 4096.0));
    gridNz_ = static_cast<int32_t>(std::clamp(std::ceil(depth / side), 1.0, 4096.0));
    gridMinX_ = minX;
    gridMinZ_ = minZ;
    cellX_ = static_cast<float>(width / gridNx_);
    cellZ_ = static_cast<float>(depth / gridNz_);
    inverseCellX_ = 1.0f / cellX_;
    inverseCellZ_ = 1.0f / cellZ_;

    // Two passes: count each cell's triangles, then place them.
    const size_t cellCount = static_cast<size_t>(gridNx_) * static_cast<size_t>(gridNz_);
    // An empty cell's heights meet no segment.
    cells_.assign(cellCount, {0, 0, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()});
    // Gives the block of cells under the triangle's bounding rectangle, which may include cells
    // the triangle itself does not touch. The clamp matters at the far border: with 20 columns of
    // size 10 from 0, a vertex at x 200 gives column 20 and is put into column 19.
    auto range = [&](const Triangle& t, int32_t& i0, int32_t& i1, int32_t& k0, int32_t& k1) {
        const qzVector3& a = builtVertices_[t[0]];
        const qzVector3& b = builtVertices_[t[1]];
        const qzVector3& c = builtVertices_[t[2]];
        auto cell = [](float x, float min, float size, int32_t count) {
            return std::clamp(static_cast<int32_t>(std::floor((x - min) / size)), 0, count - 1);
        };
        i0 = cell(std::min({a.x, b.x, c.x}), gridMinX_, cellX_, gridNx_);
        i1 = cell(std::max({a.x, b.x, c.x}), gridMinX_, cellX_, gridNx_);
        k0 = cell(std::min({a.z, b.z, c.z}), gridMinZ_, cellZ_, gridNz_);
        k1 = cell(std::max({a.z, b.z, c.z}), gridMinZ_, cellZ_, gridNz_);
    };
    for (const Triangle& t : builtTriangles_) {
        int32_t i0, i1, k0, k1;
        range(t, i0, i1, k0, k1);
        for (int32_t k = k0; k <= k1; ++k) {
            for (int32_t i = i0; i <= i1; ++i) {
                ++cells_[static_cast<size_t>(k) * gridNx_ + i].count;
            }
        }
    }
    // Running totals turn the counts into starting places: counts 2, 0, 3 give starts 0, 2, 2 and
    // 5 entries. Each count is then set back to zero to serve as the write position of the second
    // pass, which brings it up to the same value again.
    uint32_t entries = 0;
    for (Cell& cell : cells_) {
        cell.first = entries;
        entries += cell.count;
        cell.count = 0;
    }
    cellTriangles_.assign(entries, 0);
    corners_.resize(builtTriangles_.size());
    for (size_t index = 0; index < builtTriangles_.size(); ++index) {
        const Triangle& t = builtTriangles_[index];
        corners_[index] = {builtVertices_[t[0]], builtVertices_[t[1]], builtVertices_[t[2]]};
        const float low =
            std::min({builtVertices_[t[0]].y, builtVertices_[t[1]].y, builtVertices_[t[2]].y});
        const float high =
            std::max({builtVertices_[t[0]].y, builtVertices_[t[1]].y, builtVertices_[t[2]].y});
        int32_t i0, i1, k0, k1;
        // Both passes must get the same block from range; a differing one would write into the
        // entries of a neighbouring cell.
        range(t, i0, i1, k0, k1);
        for (int32_t k = k0; k <= k1; ++k) {
            for (int32_t i = i0; i <= i1; ++i) {
                Cell& cell = cells_[static_cast<size_t>(k) * gridNx_ + i];
                cellTriangles_[cell.first + cell.count++] = static_cast<uint32_t>(index);
                cell.low = std::min(cell.low, low);
                cell.high = std::max(cell.high, high);
            }
        }
    }
    // No triangle carries a stamp yet. The first query that needs stamps uses 1, so the zeros read
    // as not tested.
    seen_.assign(builtTriangles_.size(), 0);
    stamp_ = 0;
}

// True with no hits is a definite answer that the segment meets nothing; false means the question
// is still open and the empty list says nothing.
bool qzTriMeshData::SegmentHits(const qzVector3& origin, const qzVector3& direction, float length,
                                std::vector<SegmentHit>& hits) {
    hits.clear();
    // The negated comparison also turns away a length that is not a number, which a plain length <
    // 0 would let through.
    if (!built_ || !(length >= 0.0f) || !IsFinite(origin) || !IsFinite(direction)) {
        return false;
    }
    if (!gridBuilt_) {
        BuildGrid();
    }
    const qzVector3 end = origin + direction * length;
    // Cells by multiplication: a point within a few thousandths of a cell of a border counts in
    // both cells, so rounding never drops the cell the grid placed a triangle in.
    constexpr float kBorder = 0.004f;
    // The clamp to -1 and count comes before the cast, so a far away point cannot overflow the
    // integer, and it keeps outside points apart from the edge cells. With the grid starting at 0
    // and cells of 10, a segment from x -50 to -20 gives i0 = 0 and i1 = -1, an empty range.
    auto cell = [](float x, float min, float inverse, int32_t count, float border) {
        return static_cast<int32_t>(
            std::clamp(std::floor((x - min) * inverse + border), -1.0f, static_cast<float>(count)));
    };
    const int32_t i0 =
        std::max(cell(std::min(origin.x, end.x), gridMinX_, inverseCellX_, gridNx_, -kBorder), 0);
    const int32_t i1 = std::min(
        cell(std::max(origin.x, end.x), gridMinX_, inverseCellX_, gridNx_, kBorder), gridNx_ - 1);
    const int32_t k0 =
        std::max(cell(std::min(origin.z, end.z), gridMinZ_, inverseCellZ_, gridNz_, -kBorder), 0);
    const int32_t k1 = std::min(
        cell(std::max(origin.z, end.z), gridMinZ_, inverseCellZ_, gridNz_, kBorder), gridNz_ - 1);
    if (i0 > i1 || k0 > k1) {
        return true;  // wholly beside the mesh
    }
    // This counts the whole rectangle around the segment, not just the cells along it: 16 by 16
    // cells are still searched here, 17 by 16 are not.
    if (int64_t(i1 - i0 + 1) * int64_t(k1 - k0 + 1) > kMostCellsASegment) {
        return false;
    }
    const qzVector3 low{std::min(origin.x, end.x), std::min(origin.y, end.y),
                        std::min(origin.z, end.z)};
    const qzVector3 high{std::max(origin.x, end.x), std::max(origin.y, end.y),
                         std::max(origin.z, end.z)};
    // A triangle in several cells is tested once: stamped when the segment crosses more than one.
    const bool stamped = i0 != i1 || k0 != k1;
    // Raising the stamp makes all earlier marks out of date without clearing the array. When the
    // counter wraps to zero, old marks could match again, so they are wiped and counting restarts
    // at 1. A query in a single cell needs no stamp, because a cell lists a triangle only once.
    if (stamped && ++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    auto testCell = [&](const Cell& cell) {
        for (uint32_t n = cell.first; n < cell.first + cell.count; ++n) {
            const uint32_t index = cellTriangles_[n];
            if (stamped) {
                if (seen_[index] == stamp_) {
                    continue;
                }
                seen_[index] = stamp_;
            }
            const std::array<qzVector3, 3>& corners = corners_[index];
            const qzVector3& a = corners[0];
            const qzVector3& b = corners[1];
            const qzVector3& c = corners[2];
            // Boxes apart: the segment cannot meet the triangle.
            if (std::max({a.x, b.x, c.x}) < low.x || std::min({a.x, b.x, c.x}) > high.x ||
                std::max({a.y, b.y, c.y}) < low.y || std::min({a.y, b.y, c.y}) > high.y ||
                std::max({a.z, b.z, c.z}) < low.z || std::min({a.z, b.z, c.z}) > high.z) {
                continue;
            }
            float distance = 0.0f;
            if (SegmentMeetsTriangle(origin, direction, length, a, b, c, distance)) {
                hits.push_back({distance, static_cast<int32_t>(index)});
            }
        }
    };

    if (int64_t(i1 - i0 + 1) * int64_t(k1 - k0 + 1) <= kFewCells) {
        // A few cells, as for a probe straight down or along a street: each cell's heights
        // against the whole segment's.
        for (int32_t k = k0; k <= k1; ++k) {
            for (int32_t i = i0; i <= i1; ++i) {
                const Cell& cell = cells_[static_cast<size_t>(k) * gridNx_ + i];
                // An empty cell has its high at minus infinity, so it is passed over without a
                // test of its own.
                if (!(cell.high < low.y || cell.low > high.y)) {
                    testCell(cell);
                }
            }
        }
        SortNearestFirst(hits);
        return true;
    }

    // The cells the segment passes, line by line along the axis it runs furthest on (x: the
    // columns i, z: the rows k): the part of the segment within the line gives the cells across
    // it and the heights it has there. A cell whose triangles all lie above or below those
    // heights holds none the segment can meet. Each range is widened a little, so rounding
    // never drops the cell a meeting point lies in.
    const bool alongX = std::fabs(end.x - origin.x) >= std::fabs(end.z - origin.z);
    const float along0 = alongX ? origin.x : origin.z;
    const float alongStep = alongX ? direction.x : direction.z;
    const float across0 = alongX ? origin.z : origin.x;
    const float acrossStep = alongX ? direction.z : direction.x;
    const float alongMin = alongX ? gridMinX_ : gridMinZ_;
    const float alongSize = alongX ? cellX_ : cellZ_;
    const float acrossMin = alongX ? gridMinZ_ : gridMinX_;
    const float acrossSize = alongX ? cellZ_ : cellX_;
    const float acrossInverse = alongX ? inverseCellZ_ : inverseCellX_;
    const int32_t alongCount = alongX ? gridNx_ : gridNz_;
    const int32_t acrossCount = alongX ? gridNz_ : gridNx_;
    const int32_t lineFirst = alongX ? i0 : k0;
    const int32_t lineLast = alongX ? i1 : k1;
    const int32_t acrossFirst = alongX ? k0 : i0;
    const int32_t acrossLast = alongX ? k1 : i1;
    // The slack grows with the height because float steps do: around height 100 it is 0.001 +
    // 0.001 = 0.002.
    const float heightSlack = 1e-3f + 1e-5f * std::max(std::fabs(low.y), std::fabs(high.y));
    const float alongInverse = alongStep != 0.0f ? 1.0f / alongStep : 0.0f;
    for (int32_t line = lineFirst; line <= lineLast; ++line) {
        float t0 = 0.0f;
        float t1 = length;
        if (lineFirst != lineLast && alongStep != 0.0f) {
            // The edge lines reach past the grid: points beyond it count in them.
            const float slack = 0.01f * alongSize;
            const float from = line == 0 ? -std::numeric_limits<float>::infinity()
                                         : alongMin + alongSize * line - slack;
            const float to = line == alongCount - 1 ? std::numeric_limits<float>::infinity()
                                                    : alongMin + alongSize * (line + 1) + slack;
            float enter = (from - along0) * alongInverse;
            float leave = (to - along0) * alongInverse;
            if (enter > leave) {
                std::swap(enter, leave);
            }
            t0 = std::max(t0, enter);
            t1 = std::min(t1, leave);
            // The widened cell range can include a line the segment never reaches; it has no part
            // there.
            if (!(t0 <= t1)) {
                continue;
            }
        }
        const float a0 = across0 + acrossStep * t0;
        const float a1 = across0 + acrossStep * t1;
        const float acrossSlack = 0.01f * acrossSize;
        auto acrossCell = [&](float x) {
            return static_cast<int32_t>(std::clamp(std::floor((x - acrossMin) * acrossInverse),
                                                   -1.0f, static_cast<float>(acrossCount)));
        };
        // The limits from the whole segment already lie inside the grid, so holding to them keeps
        // the cell index below in range.
        const int32_t first = std::max(acrossCell(std::min(a0, a1) - acrossSlack), acrossFirst);
        const int32_t last = std::min(acrossCell(std::max(a0, a1) + acrossSlack), acrossLast);
        const float y0 = origin.y + direction.y * t0;
        const float y1 = origin.y + direction.y * t1;
        const float lowY = std::min(y0, y1) - heightSlack;
        const float highY = std::max(y0, y1) + heightSlack;
        for (int32_t across = first; across <= last; ++across) {
            const int32_t i = alongX ? line : across;
            const int32_t k = alongX ? across : line;
            const Cell& cell = cells_[static_cast<size_t>(k) * gridNx_ + i];
            if (cell.high < lowY || cell.low > highY) {
                continue;
            }
            testCell(cell);
        }
    }
    // Lines are visited in rising order even when the segment runs the other way, and a large
    // triangle may be met in an early cell but far along, so the hits need sorting.
    SortNearestFirst(hits);
    return true;
}

bool qzTriMeshData::BoxMeetsNoTriangle(const qzVector3& low, const qzVector3& high) const {
    // The grid is not made here, so the answer stays false until a SegmentHits call has built one
    // after the last Build.
    if (!built_ || !gridBuilt_ || !IsFinite(low) || !IsFinite(high)) {
        return false;
    }
    // The cells by multiplication, the box widened by a hundredth of a cell on each side, so
    // rounding never drops a cell the grid placed a triangle in; a box beside the grid looks at
    // its edge cells, as the grid keeps there whatever reaches past them.
    constexpr float kSlack = 0.01f;
    // Here the clamp ends at the edge cells, unlike the one in SegmentHits, so a box beside the
    // mesh still gets a cell, and the comparison with each triangle's own bounds decides.
    auto cell = [](float x, float min, float inverse, int32_t count) {
        return static_cast<int32_t>(
            std::clamp(std::floor((x - min) * inverse), 0.0f, static_cast<float>(count - 1)));
    };
    const int32_t i0 = cell(low.x - kSlack * cellX_, gridMinX_, inverseCellX_, gridNx_);
    const int32_t i1 = cell(high.x + kSlack * cellX_, gridMinX_, inverseCellX_, gridNx_);
    const int32_t k0 = cell(low.z - kSlack * cellZ_, gridMinZ_, inverseCellZ_, gridNz_);
    const int32_t k1 = cell(high.z + kSlack * cellZ_, gridMinZ_, inverseCellZ_, gridNz_);
    // Looking through many cells could cost more than the cast it is meant to spare, so a large
    // box is answered with "not known".
    if (int64_t(i1 - i0 + 1) * int64_t(k1 - k0 + 1) > kFewCells) {
        return false;
    }
    for (int32_t k = k0; k <= k1; ++k) {
        for (int32_t i = i0; i <= i1; ++i) {
            const Cell& cell = cells_[static_cast<size_t>(k) * gridNx_ + i];
            if (cell.high < low.y || cell.low > high.y) {
                continue;
            }
            for (uint32_t n = cell.first; n < cell.first + cell.count; ++n) {
                const std::array<qzVector3, 3>& c = corners_[cellTriangles_[n]];
                // Touching counts as meeting: a triangle whose top is at height 2 keeps a box
                // starting at height 2 from being ruled out. Only bounds are compared, so false
                // does not prove that the triangle itself reaches into the box.
                if (!(std::max({c[0].x, c[1].x, c[2].x}) < low.x ||
                      std::min({c[0].x, c[1].x, c[2].x}) > high.x ||
                      std::max({c[0].y, c[1].y, c[2].y}) < low.y ||
                      std::min({c[0].y, c[1].y, c[2].y}) > high.y ||
                      std::max({c[0].z, c[1].z, c[2].z}) < low.z ||
                      std::min({c[0].z, c[1].z, c[2].z}) > high.z)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool qzTriMeshData::BuiltTriangle(int32_t index, qzVector3 (&corners)[3]) const {
    if (!built_ || index < 0 || static_cast<size_t>(index) >= builtTriangles_.size()) {
        return false;
    }
    // After a new Build the corner copies still belong to the former mesh until the grid is made
    // again, so they are read only while gridBuilt_ holds. Both ways give the corners as last
    // built, not later edits to the caller's arrays.
    if (gridBuilt_) {
        std::copy_n(corners_[static_cast<size_t>(index)].begin(), 3, corners);
        return true;
    }
    const Triangle& t = builtTriangles_[static_cast<size_t>(index)];
    for (int i = 0; i < 3; ++i) {
        corners[i] = builtVertices_[t[static_cast<size_t>(i)]];
    }
    return true;
}

qzTriMeshGeometry::qzTriMeshGeometry(qzTriMeshData* data) : data_(data) {
    if (data_ != nullptr) {
        data_->AddUse();
    } else {
        // New data already counts one use, which becomes this geometry's; an AddUse here would
        // keep the data from ever being deleted.
        data_ = new qzTriMeshData();
    }
    dGeomID mesh = dCreateTriMesh(nullptr, data_->GetDataId(), &TriangleCallback, nullptr, nullptr);
    // Being listed is what lets a later Build of the data, even one started through another
    // geometry, move this shape to the new structure.
    data_->users_.push_back(this);
    AdoptShape(mesh);
}

qzTriMeshGeometry::~qzTriMeshGeometry() {
    // Leaving the list comes first, so a Build of data that others still share no longer reaches
    // this object.
    std::erase(data_->users_, this);
    // Without a library shape nothing can still be searching the data, so its use is given back at
    // once.
    if (GetShapeId() == nullptr) {
        DestroyShape(nullptr);
        data_->ReleaseUse();
        return;
    }
    // The data's use is given back once the library's geometry is gone, which may be after a
    // running collision pass.
    DestroyShape(data_);
}

bool qzTriMeshGeometry::Build() {
    // Building destroys the structure a running collision pass may be searching, so the call is
    // put off and repeated later. The value returned then tells whether the mesh is built now, not
    // how the postponed build will end. Calling Build on the data directly skips this delay.
    if (DeferDuringPass([this] { Build(); })) {
        return data_->IsBuilt();
    }
    return data_->Build();
}

bool qzTriMeshGeometry::GetTriangle(int32_t index, qzVector3& v0, qzVector3& v1, qzVector3& v2) {
    // The bounds come from the library's own count, and a refused index sets all three corners to
    // zero, so the caller never reads leftovers.
    if (GetShapeId() == nullptr || !data_->IsBuilt() || index < 0 ||
        index >= dGeomTriMeshGetTriangleCount(GetShapeId())) {
        v0 = v1 = v2 = kZeroVector3;
        return false;
    }
    dVector3 a, b, c;
    dGeomTriMeshGetTriangle(GetShapeId(), index, &a, &b, &c);
    v0 = ToVector3(a);
    v1 = ToVector3(b);
    v2 = ToVector3(c);
    return true;
}

int TriangleCallback(dxGeom* mesh, dxGeom* other, int triangle) {
    qzGeometry* a = static_cast<qzGeometry*>(dGeomGetData(mesh));
    qzGeometry* b = static_cast<qzGeometry*>(dGeomGetData(other));
    // A shape with no qzGeometry attached has no owner to ask, so the triangle is kept.
    if (a == nullptr || b == nullptr) {
        return 1;
    }
    return SendTriangleContact(a, b, triangle);
}

int SendTriangleContact(qzGeometry* a, qzGeometry* b, int32_t triangle) {
    // The static's initializer runs once, on the first call, so the name is registered before the
    // first message goes out.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzTriangleContact);
        return true;
    }();
    (void)registered;
    // Both geometries are asked with the same triangle number, although it counts triangles of the
    // mesh only.
    qzEntity* ha = a->GetOwner(triangle);
    qzEntity* hb = b->GetOwner(triangle);
    // Most triangles a pair test meets belong to owners that do not listen.
    qzPhysicsWorld* world = a->GetWorld();
    qzSilentTargets* silent = world != nullptr ? world->silentToTriangles_ : nullptr;
    if (silent != nullptr) {
        // The shortcut needs both owners to be silent; one listener is enough for both messages to
        // be sent.
        if (silent->IsSilent(ha) && silent->IsSilent(hb)) {
            return 1;
        }
        // The set is taken away while handlers run, so a triangle test started from inside one
        // finds none and sends its messages in full. It is put back after both messages, once
        // Forget has been called on it.
        world->silentToTriangles_ = nullptr;
    }
    // Each owner gets a record seen from its own side, with its own geometry and entity first.
    // Both start with keep at 1, so an owner that does nothing keeps the triangle.
    qzTriangleContactInfo first{a, b, ha, hb, triangle, 1};
    qzTriangleContactInfo second{b, a, hb, ha, triangle, 1};
    if (ha != nullptr) {
        SendMessageTo(ha, qzMessages::qzTriangleContact, &first);
    }
    // The second owner is told even when the first has already left the triangle out.
    if (hb != nullptr) {
        SendMessageTo(hb, qzMessages::qzTriangleContact, &second);
    }
    if (silent != nullptr) {
        silent->Forget();
        world->silentToTriangles_ = silent;
    }
    // Only an untouched or restored 1 in both records keeps the triangle; any other value, such as
    // 0 or 2, leaves it out.
    return first.keep == 1 && second.keep == 1 ? 1 : 0;
}
