/*
 * Ties a skinned mesh instance to data shared through the factory's list, and draws it once its
 * bones are set. Attaching data finds the highest bone the vertices name and keeps the id of that
 * bone's shader variable. Each draw tests that variable first, then writes the world matrices and
 * issues one indexed draw per batch that passes the masks. The destructor drops this instance's
 * use of the data and deletes the data with the last one.
 */
#include "model/mesh/soft_mesh.h"

#include "foundation/console.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/video.h"

#include <algorithm>

qzSoftMesh::qzSoftMesh(const qzSharedString& name) {
    AttachData(name);
}

// The bases are default-constructed and the data is attached afresh, so the new instance does not
// take over the other's effects, matrices or bone variables.
qzSoftMesh::qzSoftMesh(const qzSoftMesh& other) : qzMesh(), qzSkeletonBody() {
    SetMeshData(other.data);
}

qzSoftMesh::~qzSoftMesh() {
    // The instances go before the data whose effects they were cloned from.
    submeshes.clear();
    effects.clear();
    // Data made for a missing file was never put in the factory's list, so the search may find
    // nothing; the data is deleted either way.
    if (data && --data->useCount <= 0) {
        auto& loaded = SkinnedMeshFactory().loaded;
        const auto found = std::find(loaded.begin(), loaded.end(), data);
        if (found != loaded.end()) {
            loaded.erase(found);
        }
        delete data;
    }
    // The base destructor runs after this one and must not see a pointer to data that may be gone.
    data = nullptr;
}

void qzSoftMesh::AttachData(const qzSharedString& name) {
    qzMeshFactory& factory = SkinnedMeshFactory();
    qzSharedString path;
    if (factory.search && factory.search->FindFile(path, name, true)) {
        qzMeshData* found = nullptr;
        for (qzMeshData* candidate : factory.loaded) {
            if (candidate->name.EqualsNoCase(path)) {
                found = candidate;
                break;
            }
        }
        if (!found) {
            // The factory's list holds plain pointers, so ownership leaves the unique_ptr here and
            // ends with the last instance. A file that fails to parse still gives an object, which
            // is listed and shared like a good one.
            found = qzSoftMeshData::Load(path).release();
            factory.loaded.push_back(found);
        }
        SetMeshData(found);
        return;
    }
    // Not listed: every missing mesh gets empty data of its own.
    SetMeshData(new qzSoftMeshData());
}

// The base call comes first because SoftData() reads the pointer it attaches. The loops then scan
// every stream: a highest bone of 0 gives the variable "WorldArray", 57 gives "WorldArray[57]",
// and no vertices give -1.
void qzSoftMesh::SetMeshData(qzMeshData* meshData) {
    qzMesh::SetMeshData(meshData);
    skinned = true;
    int32_t highest = -1;
    for (const qzSkinnedVertexGroup& group : SoftData()->vertexGroups) {
        for (const qzSkinnedStream& stream : group.streams) {
            for (const qzSkinnedVertex& vertex : stream.vertices) {
                highest = std::max(highest, vertex.bone);
            }
        }
    }
    highestBoneId_ = highest < 0    ? -1
                     : highest == 0 ? GetShaderVarId(u"WorldArray")
                                    : GetShaderVarId(FormatString(u"WorldArray[%d]", highest));
}

// Looks only at the highest bone's variable, which must exist and have a value behind it; lower
// bones are not tested. Without vertices there is nothing to wait for, so the answer is true.
bool qzSoftMesh::BonesAreSet() {
    if (highestBoneId_ < 0) {
        return true;
    }
    qzShaderVar* var = nullptr;
    if (Find(highestBoneId_, var) && var && var->Pointer()) {
        return true;
    }
    if (!reportedUnsetBones_) {
        reportedUnsetBones_ = true;
        ConsolePrintf(&g_Console, "%ls is not drawn: its skeleton does not set %ls",
                      data->name.CStr(), GetShaderVarName(highestBoneId_).CStr());
    }
    return false;
}

void qzSoftMesh::RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                                 uint32_t passId, qzShaderInstanceBase* overrideEffect) {
    // The index becomes a bit in a 32-bit mask, and shifting by 32 or more, or by a negative
    // number, is undefined.
    if (passIndex < 0 || passIndex > 31) {
        return;
    }
    const uint32_t bit = 1u << passIndex;
    if (!overrideEffect && (GetPassMask(passId) & bit) == 0) {
        return;
    }
    // The matrices advance before the bones are tested, so the previous matrices keep up even in
    // frames where the mesh is not drawn.
    if (!AdvanceMatrices(matrices, count) || !BonesAreSet()) {
        return;
    }
    qzSoftMeshData* meshData = SoftData();
    qzVideo* video = meshData->video;
    if (!video) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        world_ = matrices[i];
        prevWorld_ = previousMatrices[static_cast<size_t>(i)];
        SetMatrix(worldId, world_.m);
        SetMatrix(prevWorldId, prevWorld_.m);
        for (const qzSubmesh& submesh : submeshes) {
            // An override effect passes over the submesh and batch masks, but a hidden submesh
            // stays hidden.
            if (submesh.hidden || ((submesh.passMask & bit) == 0 && !overrideEffect)) {
                continue;
            }
            for (const qzSubmeshBatch& batch : submesh.batches) {
                if ((BatchMask(batch, passId) & bit) == 0 && !overrideEffect) {
                    continue;
                }
                qzShaderInstanceBase* effect =
                    overrideEffect ? overrideEffect
                                   : static_cast<qzShaderInstanceBase*>(batch.effect);
                if (!effect || batch.vertexGroup >= meshData->vertexGroups.size()) {
                    continue;
                }
                const qzSkinnedVertexGroup& group = meshData->vertexGroups[batch.vertexGroup];
                if (group.streams.empty() || !group.format || !group.indexBuffer) {
                    continue;
                }
                const qzSkinnedStream& stream = group.streams.front();
                if (!stream.output || !stream.bones) {
                    continue;
                }
                // Stream 0 carries position, normal and texture coordinate, stream 1 the bone
                // index as one float, as the group's vertex format declares them. Only the group's
                // first stream entry is drawn.
                video->SetStreamSource(0, stream.output.get());
                video->SetStreamSource(1, stream.bones.get());
                video->SetIndexBuffer(group.indexBuffer.get());
                video->SetVertexFormat(group.format.get());
                // An override effect can serve several meshes, so the parent is set again before
                // each draw.
                effect->SetParent(this);
                video->SetShader(effect, passIndex, passId);
                video->DrawIndexed(batch.indices, batch.vertices, kPrimitiveTriangles);
            }
        }
    }
}
