/*
 * Binds shared mesh data to individual mesh instances and draws them pass by pass. An attach path
 * finds loaded data on the rigid factory's list or has it made, then `SetMeshData` clones the
 * effects, builds one submesh per node and raises the data's use count, which the destructor
 * lowers again. A draw goes through the pass masks, then the matrix history, then the placing of
 * each submesh, and ends in one indexed draw per batch. That order matters: placing reads the
 * history lists that the step before has grown to the given count. The matrix helpers at the end
 * stand apart from the mesh classes.
 */
#include "model/mesh/mesh.h"

#include "model/mesh/mesh_services.h"
#include "model/model_file.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

// The factory is built on the first call and takes just the address of `g_MeshFactory`, so the
// search folders may still be filled in later.
qzMeshFactory& RigidMeshFactory() {
    static qzMeshFactory factory(&g_MeshFactory);
    return factory;
}

qzMeshFactory& SkinnedMeshFactory() {
    // No search folders: a skinned body is named by its path, as it stands.
    static qzResourceFactory pathsAsTheyStand;
    static qzMeshFactory factory(&pathsAsTheyStand);
    return factory;
}

qzMesh::qzMesh() = default;

// Leaves `data` alone: a derived class must give back the use that `SetMeshData` took, as
// `~qzStaticMesh` does.
qzMesh::~qzMesh() = default;

void qzMesh::SetParent(qzShaderVarSet* parent) {
    // Compared before the base class takes the new parent, since afterwards the two would match.
    // An effect shared by several batches is refreshed once for each of them.
    if (parent != Parent()) {
        for (qzSubmesh& submesh : submeshes) {
            for (qzSubmeshBatch& batch : submesh.batches) {
                if (batch.effect) {
                    batch.effect->Refresh();
                }
            }
        }
    }
    qzShaderVarSet::SetParent(parent);
}

uint32_t qzMesh::BatchMask(const qzSubmeshBatch& batch, uint32_t passId) {
    qzShaderInstance* effect = batch.effect;
    if (!effect) {
        return 0;
    }
    // Id 0 is replaced by the effect's own style id, so under id 0 two batches of one mesh may be
    // looked up under different styles.
    const uint32_t key = passId != 0 ? passId : effect->GetStyleId();
    const auto found = effect->passMaskCache->find(key);
    return found != effect->passMaskCache->end() ? found->second : effect->GetPassMask(key);
}

// Fills the masks at three levels: a batch's own, the OR of its batches for a submesh, and the OR
// of the submeshes for the mesh. Batches with masks 0b001 and 0b100 give their submesh 0b101. The
// cached id is a signed 64-bit value, so `kNoPassId` (-3) cannot equal any 32-bit pass id.
uint32_t qzMesh::GetPassMask(uint32_t passId) {
    if (cachedPassId == passId) {
        return cachedMask;
    }
    cachedPassId = passId;
    cachedMask = 0;
    for (qzSubmesh& submesh : submeshes) {
        submesh.passMask = 0;
        for (qzSubmeshBatch& batch : submesh.batches) {
            qzShaderInstance* effect = batch.effect;
            // A mask is final once the effect has validated the style it belongs to.
            if (effect && !effect->IsStyleValid(passId)) {
                // Drops the id set above but still lets the loop finish: the masks are usable for
                // this call, and the next call computes them again. The validity test comes before
                // `BatchMask`, which may call into the effect.
                cachedPassId = kNoPassId;
            }
            batch.passMask = BatchMask(batch, passId);
            submesh.passMask |= batch.passMask;
        }
        cachedMask |= submesh.passMask;
    }
    return cachedMask;
}

void qzMesh::SetMeshData(qzMeshData* meshData) {
    skinned = false;
    // The two variables are declared before the effects are cloned, so they exist by the time the
    // clones take this set as their parent. They refer to `world_` and `prevWorld_`, which
    // therefore have to live as long as the set.
    worldId = Declare(u"World", kShaderVarMatrix, false, false);
    prevWorldId = Declare(u"PrevWorld", kShaderVarMatrix, false, false);
    Find(worldId, worldVar);
    Find(prevWorldId, prevWorldVar);
    SetMatrix(worldId, world_.m);
    SetMatrix(prevWorldId, prevWorld_.m);
    data = meshData;
    ++data->useCount;

    effects.clear();
    for (const qzMeshMaterial& material : data->materials) {
        // A material whose effect could not be made has no instance; its batches draw nothing.
        qzShaderInstance* clone = material.effect ? material.effect->Clone() : nullptr;
        if (clone) {
            clone->SetParent(this);
        }
        // Null clones are kept so that positions still match material indices: materials A, none,
        // B give A', null, B', and a batch with material 2 still reaches B'.
        effects.emplace_back(clone);
    }

    submeshes.clear();
    submeshes.reserve(data->nodes.size());
    // Effects must be complete by now, because the batches store plain pointers to them. Each node
    // yields one submesh, even one without a part, so submesh indices equal node indices.
    for (const qzMeshNode& node : data->nodes) {
        qzSubmesh submesh;
        // Data built from a model may hold nodes of no part (-1): they draw nothing.
        static const qzMeshPart kNoPart;
        const qzMeshPart& part =
            node.part >= 0 && static_cast<size_t>(node.part) < data->parts.size()
                ? data->parts[static_cast<size_t>(node.part)]
                : kNoPart;
        submesh.partBox = part.box;
        for (const qzMeshBatch& b : part.batches) {
            qzSubmeshBatch batch;
            batch.vertexGroup = b.vertexGroup;
            // A material index past the end of the list gives a null effect, and such a batch
            // draws only when an override effect is passed.
            batch.effect = b.material < effects.size() ? effects[b.material].get() : nullptr;
            batch.indices = {static_cast<int32_t>(b.firstIndex),
                             static_cast<int32_t>(b.indexCount)};
            batch.vertices = {static_cast<int32_t>(b.firstVertex),
                              static_cast<int32_t>(b.vertexCount)};
            submesh.batches.push_back(batch);
        }
        submesh.name = node.name;
        submesh.position = node.position;
        submesh.rotation = node.rotation;
        submesh.third = node.third;
        submesh.properties = node.properties;
        submesh.box = node.box;
        submeshes.push_back(std::move(submesh));
    }

    // The start values are inverted so that the first box replaces them. Along one axis, boxes
    // with centres 0 and 4 and half extent 1 give low -1 and high 5, hence centre 2 and half
    // extent 3.
    qzVector3 low{1e8f, 1e8f, 1e8f};
    qzVector3 high{-1e8f, -1e8f, -1e8f};
    for (const qzSubmesh& submesh : submeshes) {
        const qzVector3 a = submesh.box.centre - submesh.box.halfExtents;
        const qzVector3 b = submesh.box.centre + submesh.box.halfExtents;
        low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
    }
    bounds.centre = (low + high) * 0.5f;
    bounds.halfExtents = high - bounds.centre;

    helpers = data->helpers;
    // Fills the masks for the default styles once. The cached id is dropped right after, so the
    // first request from outside computes them afresh, even for id 0.
    GetPassMask(0);
    userWord = 0;
    cachedPassId = kNoPassId;
}

qzSubmesh* qzMesh::FindSubmesh(const qzSharedString& name) {
    for (qzSubmesh& submesh : submeshes) {
        if (submesh.name.EqualsNoCase(name)) {
            return &submesh;
        }
    }
    return nullptr;
}

void qzMesh::SetEffectOption(const qzSharedString& name) {
    for (qzSubmesh& submesh : submeshes) {
        for (qzSubmeshBatch& batch : submesh.batches) {
            if (batch.effect) {
                batch.effect->SelectStyleByName(name);
            }
        }
    }
}

// Growing comes before the swap so that both lists hold at least `count` entries when the copies
// run. Take a list holding A and a new frame giving B and C: C is appended to both lists, the swap
// makes A and C the previous matrices, and B and C become current. Further calls in the same frame
// can only lengthen the lists, so the first call of a frame decides what the next frame sees as
// previous.
bool qzMesh::AdvanceMatrices(const qzMatrix* matrices, int32_t count) {
    if (!matrices || count <= 0) {
        return false;
    }
    const size_t n = static_cast<size_t>(count);
    if (currentMatrices.size() < n) {
        AddPlacements(matrices, n);
    }
    const int32_t frame = EngineFrameNumber();
    if (frameStamp != frame) {
        // The current matrices become the previous ones: the two lists (always of one length)
        // trade storage, placements not given this frame keep their matrix, and the given ones
        // become current.
        previousMatrices.swap(currentMatrices);
        // After the swap the current list holds matrices two frames old. With three placements
        // kept and one given, slots 1 and 2 are copied back here, so those placements stand still
        // instead of jumping back.
        std::copy(previousMatrices.begin() + static_cast<std::ptrdiff_t>(n), previousMatrices.end(),
                  currentMatrices.begin() + static_cast<std::ptrdiff_t>(n));
        std::copy(matrices, matrices + n, currentMatrices.begin());
        frameStamp = frame;
    }
    return true;
}

// Takes the entries beyond the present length: with one held and a count of 3, `matrices[1]` and
// `matrices[2]` are appended. The count must not be below that length, or the range would run
// backwards.
void qzMesh::AddPlacements(const qzMatrix* matrices, size_t count) {
    // New placements have no history: they start as their own previous placement.
    previousMatrices.insert(previousMatrices.end(), matrices + previousMatrices.size(),
                            matrices + count);
    currentMatrices.insert(currentMatrices.end(), matrices + currentMatrices.size(),
                           matrices + count);
}

// Call after `AdvanceMatrices` with the same count: the index is checked against `count` alone,
// and `previousMatrices` is then read at that index.
bool qzMesh::PlaceSubmesh(const qzSubmesh& submesh, const qzMatrix* matrices, int32_t count) {
    // Most nodes sit at their model's origin: their placement is the matrix given as it is.
    const qzQuaternion& r = submesh.rotation;
    const qzVector3& t = submesh.position;
    const bool atOrigin = r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && r.w == 1.0f && t.x == 0.0f &&
                          t.y == 0.0f && t.z == 0.0f;
    if (submesh.placementMode == 1 || submesh.placementMode == -1) {
        if (submesh.matrixIndex < 0 || submesh.matrixIndex >= count) {
            return false;
        }
        const qzMatrix& m = matrices[submesh.matrixIndex];
        const qzMatrix& p = previousMatrices[static_cast<size_t>(submesh.matrixIndex)];
        // An identity local placement leaves the matrix unchanged on either side of the product,
        // so this shortcut serves both modes. The test is exact; a node that is merely close to
        // the origin takes the multiplication.
        if (atOrigin) {
            world_ = m;
            prevWorld_ = p;
        } else {
            const qzMatrix local = MatrixFromQuaternionPosition(r, t);
            if (submesh.placementMode == 1) {
                world_ = MatrixMultiply(local, m);
                prevWorld_ = MatrixMultiply(local, p);
            } else {
                world_ = MatrixMultiply(m, local);
                prevWorld_ = MatrixMultiply(p, local);
            }
        }
    } else {
        // No given matrix moves this submesh, so its matrix index is ignored and its previous
        // placement equals the current one.
        world_ = atOrigin ? kIdentityMatrix : MatrixFromQuaternionPosition(r, t);
        prevWorld_ = world_;
    }
    if (worldVar && prevWorldVar) {
        worldVar->StoreBytes(world_.m, sizeof world_.m);
        prevWorldVar->StoreBytes(prevWorld_.m, sizeof prevWorld_.m);
    } else {
        SetMatrix(worldId, world_.m);
        SetMatrix(prevWorldId, prevWorld_.m);
    }
    return true;
}

qzStaticMesh::qzStaticMesh(const qzSharedString& name) : qzStaticMesh(name, qzSharedString(u"")) {}

qzStaticMesh::qzStaticMesh(const qzSharedString& name, const qzSharedString& suffix) {
    AttachData(name, suffix);
}

// The base is default-constructed on purpose: a copy starts without a parent or matrix history,
// and its submeshes are rebuilt from the data. Hide flags, placement modes and matrix indices set
// on the other mesh are not carried over.
qzStaticMesh::qzStaticMesh(const qzStaticMesh& other) : qzMesh() {
    SetMeshData(other.data);
    userWord = 0;
    cachedPassId = kNoPassId;
}

qzStaticMesh::~qzStaticMesh() {
    // The instances go before the data whose effects they were cloned from.
    submeshes.clear();
    effects.clear();
    // With two instances on one data object, the first to go lowers the count to 1 and leaves the
    // data; the second reaches 0 and deletes it. The list entry goes first, or a later
    // `AttachShared` would compare names through a dead pointer. Data made for a missing file is
    // not on the list and is simply deleted.
    if (data && --data->useCount <= 0) {
        auto& loaded = RigidMeshFactory().loaded;
        const auto found = std::find(loaded.begin(), loaded.end(), data);
        if (found != loaded.end()) {
            loaded.erase(found);
        }
        delete data;
    }
    data = nullptr;
}

// The list is searched by the data's own name, so `make` must return data named like the key for
// later instances to share it. It runs only when nothing matches, and its result passes to the
// list and the use count.
template <typename Make>
void qzStaticMesh::AttachShared(const qzSharedString& key, Make&& make) {
    qzMeshFactory& factory = RigidMeshFactory();
    qzMeshData* found = nullptr;
    for (qzMeshData* candidate : factory.loaded) {
        if (candidate->name.EqualsNoCase(key)) {
            found = candidate;
            break;
        }
    }
    if (!found) {
        found = make().release();
        factory.loaded.push_back(found);
    }
    SetMeshData(found);
    userWord = 0;
    cachedPassId = kNoPassId;
}

void qzStaticMesh::AttachData(const qzSharedString& name, const qzSharedString& suffix) {
    qzMeshFactory& factory = RigidMeshFactory();
    qzSharedString path;
    // The key is built from the resolved path, so different names that lead to the same file share
    // one data object.
    if (factory.search && factory.search->FindFile(path, name, true)) {
        AttachShared(path.Concat(suffix), [&] { return qzStaticMeshData::Load(path, suffix); });
        return;
    }
    // Not listed: every missing mesh gets empty data of its own.
    SetMeshData(new qzStaticMeshData());
    userWord = 0;
    cachedPassId = kNoPassId;
}

// If data is already listed under this key, that data is used and the model given here is not
// read.
void qzStaticMesh::AttachModelData(const qzModelFile& model, const qzSharedString& suffix) {
    AttachShared(model.path.Concat(suffix),
                 [&] { return qzStaticMeshData::LoadFromModel(model, suffix); });
}

// Starts from the private empty constructor, so no file search takes place. The caller owns the
// mesh returned.
qzStaticMesh* qzStaticMesh::CreateFromModel(const qzModelFile& model,
                                            const qzSharedString& suffix) {
    auto* mesh = new qzStaticMesh();
    mesh->AttachModelData(model, suffix);
    return mesh;
}

// With an override effect the masks are not consulted, so every submesh that is not hidden and can
// be placed is drawn with it.
void qzStaticMesh::RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                                   uint32_t passId, qzShaderInstanceBase* overrideEffect) {
    // Keeps the shift below within the 32 bits of the mask; shifting by 32 or more, or by a
    // negative amount, is undefined.
    if (passIndex < 0 || passIndex > 31) {
        return;
    }
    const uint32_t bit = 1u << passIndex;
    // The mask kept for the pass id stands (GetPassMask's own first answer).
    if (!overrideEffect &&
        ((cachedPassId == passId ? cachedMask : GetPassMask(passId)) & bit) == 0) {
        return;
    }
    // Placed after the mask test, so a pass in which the mesh has nothing to draw does not touch
    // the matrix history.
    if (!AdvanceMatrices(matrices, count)) {
        return;
    }
    auto* meshData = static_cast<qzStaticMeshData*>(data);
    qzVideo* video = meshData->video;
    // Data without a video object draws nothing, but the matrices have already been advanced for
    // this frame.
    if (!video) {
        return;
    }
    for (const qzSubmesh& submesh : submeshes) {
        // Without an override, the test at the top either matched the cached id or recomputed the
        // masks, so the submesh mask belongs to `passId` here.
        if (submesh.hidden || ((submesh.passMask & bit) == 0 && !overrideEffect)) {
            continue;
        }
        // The mesh has a single pair of world variables, overwritten for each submesh. A submesh's
        // batches must therefore be drawn before the next one is placed.
        if (!PlaceSubmesh(submesh, matrices, count)) {
            continue;
        }
        for (const qzSubmeshBatch& batch : submesh.batches) {
            // The masks GetPassMask kept stand while it keeps the pass id.
            if (!overrideEffect &&
                ((cachedPassId == passId ? batch.passMask : BatchMask(batch, passId)) & bit) == 0) {
                continue;
            }
            qzShaderInstanceBase* effect =
                overrideEffect ? overrideEffect : static_cast<qzShaderInstanceBase*>(batch.effect);
            if (!effect || batch.vertexGroup >= meshData->vertexGroups.size()) {
                continue;
            }
            const qzVertexGroup& group = meshData->vertexGroups[batch.vertexGroup];
            // The same parent again changes nothing in any variable set.
            if (effect->Parent() != this) {
                // The mesh's own instances got this parent in `SetMeshData`. An override effect
                // may come from elsewhere and must be pointed at this mesh to find its "World".
                effect->SetParent(this);
            }
            qzIndexedDraw draw;
            draw.streams = group.vertexBuffers.data();
            draw.streamCount = group.vertexBuffers.size();
            draw.indexBuffer = group.indexBuffer.get();
            draw.format = group.format.get();
            draw.shader = effect;
            draw.passKey = passIndex;
            draw.styleId = passId;
            draw.indices = batch.indices;
            draw.vertices = batch.vertices;
            draw.type = kPrimitiveTriangles;
            video->DrawIndexedBound(draw);
        }
    }
}

// Accepts a null holder or a null mesh. The pointer left in the holder is dead afterwards and must
// not be used again.
void DeleteStaticMesh(qzStaticMesh** holder) {
    if (holder && *holder) {
        delete *holder;
    }
}

qzMatrix InvertRotation(const qzMatrix& m) {
    const float* a = m.m;
    // Cofactors of the upper 3x3, arranged as the adjugate.
    const float c00 = a[5] * a[10] - a[6] * a[9];
    const float c01 = a[2] * a[9] - a[1] * a[10];
    const float c02 = a[1] * a[6] - a[2] * a[5];
    const float c10 = a[6] * a[8] - a[4] * a[10];
    const float c11 = a[0] * a[10] - a[2] * a[8];
    const float c12 = a[2] * a[4] - a[0] * a[6];
    const float c20 = a[4] * a[9] - a[5] * a[8];
    const float c21 = a[1] * a[8] - a[0] * a[9];
    const float c22 = a[0] * a[5] - a[1] * a[4];
    // First row of the matrix times first column of the adjugate. For a uniform scale of 2 the
    // diagonal cofactors are 4 and the determinant is 8, so the diagonal of the result is 4 / 8 =
    // 0.5.
    const float det = a[0] * c00 + a[1] * c10 + a[2] * c20;
    if (det == 0.0f) {
        return kIdentityMatrix;
    }
    const float s = 1.0f / det;
    return {c00 * s, c01 * s, c02 * s, 0, c10 * s, c11 * s, c12 * s, 0,
            c20 * s, c21 * s, c22 * s, 0, 0,       0,       0,       1};
}

// Works on four rows of eight, the matrix on the left and the identity on the right. Row
// operations that turn the left half into the identity turn the right half into the inverse.
qzMatrix InvertMatrix(const qzMatrix& m) {
    float a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m.m[4 * r + c];
            a[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r) {
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column])) {
                pivot = r;
            }
        }
        // The pivot is the largest value left in the column, so 0 here means the matrix has no
        // inverse. The work is done on a copy, so `m` is still as given.
        if (a[pivot][column] == 0.0f) {
            return m;
        }
        if (pivot != column) {
            for (int c = 0; c < 8; ++c) {
                std::swap(a[pivot][c], a[column][c]);
            }
        }
        // Taken before the loop, which overwrites the pivot itself with 1.
        const float scale = 1.0f / a[column][column];
        for (int c = 0; c < 8; ++c) {
            a[column][c] *= scale;
        }
        for (int r = 0; r < 4; ++r) {
            // Clears the column above the pivot as well as below, so no back substitution is
            // needed. The factor is copied first because the inner loop sets that very element to
            // 0.
            if (r != column && a[r][column] != 0.0f) {
                const float f = a[r][column];
                for (int c = 0; c < 8; ++c) {
                    a[r][c] -= f * a[column][c];
                }
            }
        }
    }
    qzMatrix out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[4 * r + c] = a[r][4 + c];
        }
    }
    return out;
}

void PlanarShadowMatrix(qzMatrix& out, const qzVector3& light, const qzPlane& plane) {
    out = ShadowMatrix(light, plane);
}
