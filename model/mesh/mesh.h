// Mesh instances and the mesh factories.
//
// A mesh instance is what the game holds and draws: `qzMesh` binds one shared `qzMeshData`
// (model/mesh/mesh_data.h) and gives it per-instance state: its own effect instance per
// material (clones of the materials' effects), one `qzSubmesh` per node with a hide flag and a
// placement rule, the bounds of all submesh boxes, and its own shader variables "World" and
// "PrevWorld". The mesh is a variable set: its effect instances take it as their parent, and
// it takes its owner's set as its parent, so an effect finds "World" in the mesh and the
// camera's or the object's variables further up.
//
//     qzStaticMesh car(u"Models\\Car.QZM");          // shared with every other Car.QZM
//     car.SetParent(&objectVariables);
//     car.FindSubmesh(u"Spoiler")->hidden = true;
//     car.RenderInstances(placements, 8, passIndex, passId, nullptr);
//
// `qzStaticMesh` finds its data through the rigid mesh factory: the file name is resolved in
// the search folders of `g_MeshFactory` ("Models" after the engine's initialisation), and the
// resolved path followed by the texture suffix is the key under which instances share the data
// (letter case ignored). A missing file gives the instance an empty data object of its own.
// The last instance of a data object takes it off the factory's list and deletes it.
//
// Drawing happens per render pass: a pass index (the bit 0..31 of the pass) and a pass id (the
// effect style to draw, 0 for each effect's default). Each submesh is placed by one of the
// matrices given (its matrix index): placement mode 1 draws it at M x L, -1 at L x M, any other
// value at L alone, where L is the node's own placement. The mesh keeps the matrices of the
// current and the previous engine frame, so "PrevWorld" is the placement one frame earlier
// whatever the number of passes. A submesh whose matrix index lies outside the matrices given is
// not drawn; more matrices than before grow the lists.
//
// Main thread only; nothing here is locked.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/plane.h"
#include "foundation/resource_factory.h"
#include "model/mesh/mesh_data.h"
#include "video/shader_instance.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzModelFile;

struct qzSubmeshBatch {
    uint32_t vertexGroup = 0;
    qzShaderInstance* effect = nullptr;  // one of the mesh's instances; null draws nothing
    qzRange indices;
    qzRange vertices;
    uint32_t passMask = 0;  // for the mesh's cached pass id
};

struct qzSubmesh {
    qzBox partBox{};
    std::vector<qzSubmeshBatch> batches;
    uint32_t passMask = 0;
    qzSharedString name;
    qzVector3 position{};
    qzQuaternion rotation;
    qzVector3 third{};
    qzSharedString properties;
    qzBox box{};
    bool hidden = false;
    int32_t placementMode = 1;  // 1: M x L; -1: L x M; otherwise L
    int32_t userTag = 0;
    int32_t matrixIndex = 0;
};

// Keeps the loaded data of one kind of mesh, in load order. The search folders are those of the
// resource factory it names.
class qzMeshFactory {
public:
    explicit qzMeshFactory(qzResourceFactory* search) : search(search) {}
    qzMeshFactory(const qzMeshFactory&) = delete;
    qzMeshFactory& operator=(const qzMeshFactory&) = delete;

    qzResourceFactory* search;  // null: no search folders
    std::vector<qzMeshData*> loaded;
};

qzMeshFactory& RigidMeshFactory();
qzMeshFactory& SkinnedMeshFactory();

class qzMesh : public qzShaderVarSet {
public:
    qzMesh();
    ~qzMesh() override;

    // A new parent makes every effect instance resolve its variables again.
    void SetParent(qzShaderVarSet* parent) override;
    virtual void RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                                 uint32_t passId, qzShaderInstanceBase* overrideEffect) = 0;
    virtual void Render(const qzMatrix& matrix, int32_t passIndex, uint32_t passId,
                        qzShaderInstanceBase* overrideEffect) = 0;
    // The passes (bits) this mesh's effects draw for the pass id.
    virtual uint32_t GetPassMask(uint32_t passId);
    // Binds the data to a fresh mesh; called once.
    virtual void SetMeshData(qzMeshData* data);

    qzSubmesh* FindSubmesh(const qzSharedString& name);
    // Selects the style called `name` in every effect instance that has one.
    void SetEffectOption(const qzSharedString& name);

    qzMeshData* data = nullptr;
    int32_t worldId = 0;
    int32_t prevWorldId = 0;
    // Their records, declared in this set (which never removes a record), so that each draw
    // sets them without looking them up.
    qzShaderVar* worldVar = nullptr;
    qzShaderVar* prevWorldVar = nullptr;
    std::vector<std::unique_ptr<qzShaderInstance>> effects;  // null entries for null effects
    std::vector<qzSubmesh> submeshes;
    std::vector<qzMeshHelper> helpers;
    uint32_t cachedMask = 0;
    int64_t cachedPassId = kNoPassId;  // a pass id, or kNoPassId
    qzBox bounds{};
    bool skinned = false;
    uint32_t userWord = 0;
    std::vector<qzMatrix> currentMatrices;
    std::vector<qzMatrix> previousMatrices;
    int32_t frameStamp = 0;

    static constexpr int64_t kNoPassId = -3;

protected:
    // The batch's mask for the pass id, from the instance's cache or computed by it.
    static uint32_t BatchMask(const qzSubmeshBatch& batch, uint32_t passId);
    // Advances the matrix lists once per engine frame; false when the count is unusable.
    bool AdvanceMatrices(const qzMatrix* matrices, int32_t count);
    // Lengthens both matrix lists to `count` with the given matrices.
    void AddPlacements(const qzMatrix* matrices, size_t count);
    // Sets "World" and "PrevWorld" for the submesh; false when its matrix is not given.
    bool PlaceSubmesh(const qzSubmesh& submesh, const qzMatrix* matrices, int32_t count);

    // The values behind the two non-owning variables.
    qzMatrix world_ = kIdentityMatrix;
    qzMatrix prevWorld_ = kIdentityMatrix;
};

class qzStaticMesh : public qzMesh {
public:
    explicit qzStaticMesh(const qzSharedString& name);
    qzStaticMesh(const qzSharedString& name, const qzSharedString& suffix);
    // Shares the other's data, with fresh effect instances and submeshes.
    explicit qzStaticMesh(const qzStaticMesh& other);
    ~qzStaticMesh() override;

    qzStaticMesh* Clone() const { return new qzStaticMesh(*this); }
    // A mesh of an in-memory model, shared under the model's path and the suffix like a file.
    static qzStaticMesh* CreateFromModel(const qzModelFile& model, const qzSharedString& suffix);

    void AttachData(const qzSharedString& name, const qzSharedString& suffix);
    void AttachModelData(const qzModelFile& model, const qzSharedString& suffix);
    void RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                         uint32_t passId, qzShaderInstanceBase* overrideEffect) override;
    void Render(const qzMatrix& matrix, int32_t passIndex, uint32_t passId,
                qzShaderInstanceBase* overrideEffect) override {
        RenderInstances(&matrix, 1, passIndex, passId, overrideEffect);
    }

private:
    qzStaticMesh() = default;
    // Binds data found on the rigid loaded list under the key, or made by `make` and listed.
    template <typename Make>
    void AttachShared(const qzSharedString& key, Make&& make);
};

// For a holder that goes away itself: deletes the mesh when set (the holder keeps the value).
void DeleteStaticMesh(qzStaticMesh** holder);

// The inverse of the rotation part (cofactors over the determinant), no translation; the
// identity when the determinant is 0.
qzMatrix InvertRotation(const qzMatrix& m);
// Gauss-Jordan inverse with row pivoting; the input itself when a pivot is 0.
qzMatrix InvertMatrix(const qzMatrix& m);
// The device's planar shadow projection from a point light onto a plane in the clip-plane form
// (a x + b y + c z + d = 0), in the row-vector layout the device's world transform takes
// (ShadowMatrix, foundation/math/plane.h).
void PlanarShadowMatrix(qzMatrix& out, const qzVector3& light, const qzPlane& plane);
