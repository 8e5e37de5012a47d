// Skinned mesh instances: the body a skeleton animates.
//
// `qzSoftMesh` binds one shared `qzSoftMeshData` (model/mesh/soft_mesh_data.h) and gives it the
// per-instance state of every mesh (model/mesh/mesh.h): effect instances, submeshes, bounds,
// "World" and "PrevWorld". It is the skeleton's body: the skeleton declares "WorldArray" and
// "WorldArray[1]".."WorldArray[99]" in the mesh, writes world x bone matrix into them and
// draws it, and the mesh's effect places each vertex by the matrix its bone index picks.
//
//     qzSoftMesh body(u"Characters\\Figure\\Body.QZM");
//     body.SetParent(&camera);
//     qzSkeleton skeleton(u"Characters\\Figure\\Body.QZSK", &body);
//     skeleton.Update(dt);
//     skeleton.Render(world, passIndex, passId);
//
// The data is found through the skinned mesh factory, which has no search folders: the name is
// used as it stands. Instances share one data object per resolved path (letter case ignored);
// a missing file gives the instance empty data of its own, and the last instance of a data
// object takes it off the factory's list and deletes it.
//
// Vertices are stored at rest in model space and placed by the bones alone, so node placements
// do not move a skinned mesh; "World" holds the matrix given to `Render` for effects that want
// it. A skinned mesh is drawn by its skeleton: while the bone variable of the highest bone its
// vertices name has not been set (no skeleton, or one with fewer bones), it draws nothing and
// says so once, rather than place vertices by matrices left over from other meshes.
//
// Main thread only.
#pragma once

#include "model/animation/skeleton.h"
#include "model/mesh/mesh.h"
#include "model/mesh/soft_mesh_data.h"

class qzSoftMesh : public qzMesh, public qzSkeletonBody {
public:
    explicit qzSoftMesh(const qzSharedString& name);
    // Shares the other's data, with fresh effect instances and submeshes.
    explicit qzSoftMesh(const qzSoftMesh& other);
    ~qzSoftMesh() override;

    void AttachData(const qzSharedString& name);
    void SetMeshData(qzMeshData* data) override;
    void RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                         uint32_t passId, qzShaderInstanceBase* overrideEffect) override;
    void Render(const qzMatrix& matrix, int32_t passIndex, uint32_t passId,
                qzShaderInstanceBase* overrideEffect) override {
        RenderInstances(&matrix, 1, passIndex, passId, overrideEffect);
    }
    using qzMesh::GetPassMask;

    // The skeleton's view of the mesh.
    qzShaderVarSet& BoneVariables() override { return *this; }
    uint32_t GetPassMask(int32_t passId) override {
        return qzMesh::GetPassMask(static_cast<uint32_t>(passId));
    }
    void Render(const qzMatrix& world, int32_t passIndex, int32_t passId) override {
        RenderInstances(&world, 1, passIndex, static_cast<uint32_t>(passId), nullptr);
    }

    qzSoftMeshData* SoftData() const { return static_cast<qzSoftMeshData*>(data); }

private:
    // Whether the bone variables reach the highest bone the vertices name.
    bool BonesAreSet();

    int32_t highestBoneId_ = -1;  // the variable id of the highest bone; -1 without vertices
    bool reportedUnsetBones_ = false;
};
