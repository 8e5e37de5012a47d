#include "model/physics/tri_mesh.h"

#include "foundation/console.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_messages.h"

#include <algorithm>
#include <cmath>

using namespace qz::physics;

qzTriMeshData::qzTriMeshData() : data_(dGeomTriMeshDataCreate()) {}

qzTriMeshData::~qzTriMeshData() {
    dGeomTriMeshDataDestroy(data_);
}

void qzTriMeshData::ReleaseUse() {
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
        for (uint32_t index : t) {
            if (index >= vertices.size()) {
                return "a vertex index past the vertices";
            }
        }
        qzVector3 normal =
            Vector3Cross(vertices[t[1]] - vertices[t[0]], vertices[t[2]] - vertices[t[0]]);
        anyArea = anyArea || Vector3LengthSquared(normal) > 0.0f;
    }
    return anyArea ? nullptr : "only zero-area triangles";
}

}  // namespace

bool qzTriMeshData::Build() {
    // The library searches the arrays in place, so it gets a copy the caller cannot change.
    dTriMeshDataID fresh = dGeomTriMeshDataCreate();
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
        gridBuilt_ = false;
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
    dGeomTriMeshDataDestroy(data_);
    data_ = fresh;
    return built_;
}

namespace {

// The grid's cells: about two for every triangle, at most this many.
constexpr int64_t kMostCells = 1 << 21;
// A segment crossing more cells than this is quicker in the library's tree.
constexpr int64_t kMostCellsASegment = 256;

// Where the segment meets the triangle (either face), as a distance along it; false for not.
bool SegmentMeetsTriangle(const qzVector3& origin, const qzVector3& direction, float length,
                          const qzVector3& v0, const qzVector3& v1, const qzVector3& v2,
                          float& distance) {
    const double e1[3] = {double(v1.x) - v0.x, double(v1.y) - v0.y, double(v1.z) - v0.z};
    const double e2[3] = {double(v2.x) - v0.x, double(v2.y) - v0.y, double(v2.z) - v0.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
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
    if (t < 0.0 || t >= length) {
        return false;
    }
    distance = static_cast<float>(t);
    return true;
}

}  // namespace

void qzTriMeshData::BuildGrid() {
    gridBuilt_ = true;
    float minX = builtVertices_[0].x, maxX = minX, minZ = builtVertices_[0].z, maxZ = minZ;
    for (const qzVector3& v : builtVertices_) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
    }
    const double width = std::max(double(maxX) - minX, 1e-3);
    const double depth = std::max(double(maxZ) - minZ, 1e-3);
    const double cells =
        std::clamp<double>(2.0 * double(builtTriangles_.size()), 1.0, double(kMostCells));
    const double side = std::sqrt(width * depth / cells);
    gridNx_ = static_cast<int32_t>(std::clamp(std::ceil(width / side), 1.0, 4096.0));
    gridNz_ = static_cast<int32_t>(std::clamp(std::ceil(depth / side), 1.0, 4096.0));
    gridMinX_ = minX;
    gridMinZ_ = minZ;
    cellX_ = static_cast<float>(width / gridNx_);
    cellZ_ = static_cast<float>(depth / gridNz_);

    // Two passes: count each cell's triangles, then place them.
    const size_t cellCount = static_cast<size_t>(gridNx_) * static_cast<size_t>(gridNz_);
    cellStart_.assign(cellCount + 1, 0);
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
                ++cellStart_[static_cast<size_t>(k) * gridNx_ + i + 1];
            }
        }
    }
    for (size_t c = 0; c < cellCount; ++c) {
        cellStart_[c + 1] += cellStart_[c];
    }
    cellTriangles_.assign(cellStart_[cellCount], 0);
    std::vector<uint32_t> filled(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t index = 0; index < builtTriangles_.size(); ++index) {
        int32_t i0, i1, k0, k1;
        range(builtTriangles_[index], i0, i1, k0, k1);
        for (int32_t k = k0; k <= k1; ++k) {
            for (int32_t i = i0; i <= i1; ++i) {
                cellTriangles_[filled[static_cast<size_t>(k) * gridNx_ + i]++] =
                    static_cast<uint32_t>(index);
            }
        }
    }
    seen_.assign(builtTriangles_.size(), 0);
    stamp_ = 0;
}

bool qzTriMeshData::SegmentHits(const qzVector3& origin, const qzVector3& direction, float length,
                                std::vector<SegmentHit>& hits) {
    hits.clear();
    if (!built_ || !(length >= 0.0f) || !IsFinite(origin) || !IsFinite(direction)) {
        return false;
    }
    if (!gridBuilt_) {
        BuildGrid();
    }
    const qzVector3 end = origin + direction * length;
    auto cell = [](float x, float min, float size, int32_t count) {
        return static_cast<int32_t>(
            std::clamp(std::floor((x - min) / size), -1.0f, static_cast<float>(count)));
    };
    const int32_t i0 = std::max(cell(std::min(origin.x, end.x), gridMinX_, cellX_, gridNx_), 0);
    const int32_t i1 =
        std::min(cell(std::max(origin.x, end.x), gridMinX_, cellX_, gridNx_), gridNx_ - 1);
    const int32_t k0 = std::max(cell(std::min(origin.z, end.z), gridMinZ_, cellZ_, gridNz_), 0);
    const int32_t k1 =
        std::min(cell(std::max(origin.z, end.z), gridMinZ_, cellZ_, gridNz_), gridNz_ - 1);
    if (i0 > i1 || k0 > k1) {
        return true;  // wholly beside the mesh
    }
    if (int64_t(i1 - i0 + 1) * int64_t(k1 - k0 + 1) > kMostCellsASegment) {
        return false;
    }
    const qzVector3 low{std::min(origin.x, end.x), std::min(origin.y, end.y),
                        std::min(origin.z, end.z)};
    const qzVector3 high{std::max(origin.x, end.x), std::max(origin.y, end.y),
                         std::max(origin.z, end.z)};
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    for (int32_t k = k0; k <= k1; ++k) {
        for (int32_t i = i0; i <= i1; ++i) {
            const size_t c = static_cast<size_t>(k) * gridNx_ + i;
            for (uint32_t n = cellStart_[c]; n < cellStart_[c + 1]; ++n) {
                const uint32_t index = cellTriangles_[n];
                if (seen_[index] == stamp_) {
                    continue;
                }
                seen_[index] = stamp_;
                const Triangle& t = builtTriangles_[index];
                const qzVector3& a = builtVertices_[t[0]];
                const qzVector3& b = builtVertices_[t[1]];
                const qzVector3& c = builtVertices_[t[2]];
                // Boxes apart: the segment cannot meet the triangle.
                if (std::max({a.x, b.x, c.x}) < low.x || std::min({a.x, b.x, c.x}) > high.x ||
                    std::max({a.y, b.y, c.y}) < low.y || std::min({a.y, b.y, c.y}) > high.y ||
                    std::max({a.z, b.z, c.z}) < low.z || std::min({a.z, b.z, c.z}) > high.z) {
                    continue;
                }
                float distance = 0.0f;
                if (SegmentMeetsTriangle(origin, direction, length, builtVertices_[t[0]],
                                         builtVertices_[t[1]], builtVertices_[t[2]], distance)) {
                    hits.push_back({distance, static_cast<int32_t>(index)});
                }
            }
        }
    }
    std::sort(hits.begin(), hits.end(), [](const SegmentHit& a, const SegmentHit& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.triangle < b.triangle);
    });
    return true;
}

qzTriMeshGeometry::qzTriMeshGeometry(qzTriMeshData* data) : data_(data) {
    if (data_ != nullptr) {
        data_->AddUse();
    } else {
        data_ = new qzTriMeshData();
    }
    dGeomID mesh = dCreateTriMesh(nullptr, data_->GetDataId(), &TriangleCallback, nullptr, nullptr);
    data_->users_.push_back(this);
    AdoptShape(mesh);
}

qzTriMeshGeometry::~qzTriMeshGeometry() {
    std::erase(data_->users_, this);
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
    if (DeferDuringPass([this] { Build(); })) {
        return data_->IsBuilt();
    }
    return data_->Build();
}

bool qzTriMeshGeometry::GetTriangle(int32_t index, qzVector3& v0, qzVector3& v1, qzVector3& v2) {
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
    if (a == nullptr || b == nullptr) {
        return 1;
    }
    return SendTriangleContact(a, b, triangle);
}

int SendTriangleContact(qzGeometry* a, qzGeometry* b, int32_t triangle) {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzTriangleContact);
        return true;
    }();
    (void)registered;
    qzEntity* ha = a->GetOwner(triangle);
    qzEntity* hb = b->GetOwner(triangle);
    qzTriangleContactInfo first{a, b, ha, hb, triangle, 1};
    qzTriangleContactInfo second{b, a, hb, ha, triangle, 1};
    if (ha != nullptr) {
        SendMessageTo(ha, qzMessages::qzTriangleContact, &first);
    }
    if (hb != nullptr) {
        SendMessageTo(hb, qzMessages::qzTriangleContact, &second);
    }
    return first.keep == 1 && second.keep == 1 ? 1 : 0;
}
