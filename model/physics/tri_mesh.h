// Triangle meshes: shared triangle data and the mesh geometry over it.
//
// `qzTriMeshData` holds the vertices (12-byte `qzVector3`s) and triangles (three 32-bit vertex
// indices) of a collision mesh and the library's search structure built from them. The caller
// fills the arrays and calls `Build`:
//
//     qzTriMeshGeometry* level = new qzTriMeshGeometry(nullptr);  // makes and owns new data
//     level->GetVertices() = ...;  level->GetIndices() = ...;
//     level->Build();
//     qzTriMeshGeometry* copy = new qzTriMeshGeometry(level->GetData());  // shares it
//
// The data counts its users: a geometry built with data adds one, one built with null makes new
// data (its creator's use), and every geometry gives its use back when destroyed; the data is
// deleted with its last use. Data that is empty, names a vertex that does not exist, holds a
// non-finite vertex or only zero-area triangles is not built (a console line says why): such a
// mesh collides with nothing. While a mesh is tested, each triangle near the other geometry is
// offered to both owners as `qzTriangleContact`; either may leave it out.
//
// `Build` keeps its own copy of the arrays, and the triangle data is released only after the
// deferred destruction of the library's geometry that uses it.
//
// A ray that asks only for its first contact (the probes of computer drivers) is answered
// against a mesh by `SegmentHits`, a grid of the built triangles over the mesh's x-z plane made
// at the first such question: a short ray looks at the few triangles of the cells it crosses
// instead of walking the library's tree, and only in the cells the segment passes at the
// heights of their triangles (a probe skimming a flat road looks at no triangle). It answers with
// the nearest triangle the ray meets (either face), where the library's first contact may be any of
// them; a ray crossing many cells (or a mesh with a body or offset) is left to the library.
// `BoxMeetsNoTriangle` asks the same grid whether anything lies near a box at all: a probe that
// surely meets nothing need not be cast (qzPhysicsWorld::ProbeFindsNothing).
#pragma once

#include "model/physics/geometry.h"

#include <array>
#include <cstdint>
#include <vector>

class qzTriMeshGeometry;

class qzTriMeshData {
public:
    using Triangle = std::array<uint32_t, 3>;

    // One use: the creator's.
    qzTriMeshData();
    qzTriMeshData(const qzTriMeshData&) = delete;
    qzTriMeshData& operator=(const qzTriMeshData&) = delete;

    std::vector<qzVector3>& GetVertices() { return vertices_; }
    std::vector<Triangle>& GetIndices() { return triangles_; }
    // Builds the search structure from the arrays; false (and an empty mesh) when they are not
    // a usable mesh.
    bool Build();
    bool IsBuilt() const { return built_; }

    void AddUse() { ++useCount_; }
    // Gives one use back; the data is deleted with the last one.
    void ReleaseUse();
    int32_t GetUseCount() const { return useCount_; }
    dxTriMeshData* GetDataId() const { return data_; }

    struct SegmentHit {
        float distance;
        int32_t triangle;
    };
    // The triangles the segment from `origin` along the unit `direction` over `length` meets,
    // in the mesh's own frame, nearest first. False when the grid leaves the question to the
    // library (not built, or the segment crosses too many cells).
    bool SegmentHits(const qzVector3& origin, const qzVector3& direction, float length,
                     std::vector<SegmentHit>& hits);
    // True when the grid shows that no built triangle's bounding box meets the box from `low`
    // to `high` (the mesh's own frame), so no segment within that box meets the mesh; false when
    // it does not know (no grid yet, or the box spans many cells).
    bool BoxMeetsNoTriangle(const qzVector3& low, const qzVector3& high) const;
    // The corners of built triangle `index` in the mesh's own frame; false when there is none.
    bool BuiltTriangle(int32_t index, qzVector3 (&corners)[3]) const;

private:
    friend class qzTriMeshGeometry;
    ~qzTriMeshData();

    dxTriMeshData* data_ = nullptr;
    std::vector<qzVector3> vertices_;
    std::vector<Triangle> triangles_;
    int32_t useCount_ = 1;
    bool built_ = false;
    // What the library searches: the arrays as they were at the last Build.
    std::vector<qzVector3> builtVertices_;
    std::vector<Triangle> builtTriangles_;
    // The mesh geometries over this data, moved along when it is built again.
    std::vector<qzTriMeshGeometry*> users_;

    // The segment grid: cell (i, k) is cells_[k * nx + i]; its triangles are `count`
    // builtTriangles_ indices in cellTriangles_ from `first`, lying between heights `low` and
    // `high` (low above high when it has none). Each triangle's corners are copied beside the
    // grid, so a test reads one place instead of the triangle and then its three vertices.
    void BuildGrid();
    bool gridBuilt_ = false;
    float gridMinX_ = 0.0f, gridMinZ_ = 0.0f, cellX_ = 1.0f, cellZ_ = 1.0f;
    float inverseCellX_ = 1.0f, inverseCellZ_ = 1.0f;
    int32_t gridNx_ = 0, gridNz_ = 0;
    struct Cell {
        uint32_t first;
        uint32_t count;
        float low;
        float high;
    };
    std::vector<Cell> cells_;
    std::vector<uint32_t> cellTriangles_;
    std::vector<std::array<qzVector3, 3>> corners_;
    std::vector<uint32_t> seen_;  // the query stamp each triangle was last tested at
    uint32_t stamp_ = 0;
};

class qzTriMeshGeometry : public qzGeometry {
public:
    // Shares the data (one more use), or makes new data when null.
    explicit qzTriMeshGeometry(qzTriMeshData* data);
    ~qzTriMeshGeometry() override;

    std::vector<qzVector3>& GetVertices() { return data_->GetVertices(); }
    std::vector<qzTriMeshData::Triangle>& GetIndices() { return data_->GetIndices(); }
    bool Build();
    // The world-space corners of one triangle; false for an index outside the mesh.
    bool GetTriangle(int32_t index, qzVector3& v0, qzVector3& v1, qzVector3& v2);
    qzTriMeshData* GetData() const { return data_; }

private:
    qzTriMeshData* data_;
};

// The library's per-triangle question: 1 = test the triangle, 0 = leave it out.
int TriangleCallback(dxGeom* mesh, dxGeom* other, int triangle);
// Offers the triangle to both owners; 1 when neither left it out.
int SendTriangleContact(qzGeometry* a, qzGeometry* b, int32_t triangle);
