#include "model/physics/tri_mesh.h"

#include "foundation/console.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_messages.h"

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
    } else {
        builtVertices_ = vertices_;
        builtTriangles_ = triangles_;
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
