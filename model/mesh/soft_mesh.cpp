#include "model/mesh/soft_mesh.h"

#include "video/video.h"

#include <algorithm>

qzSoftMesh::qzSoftMesh(const qzSharedString& name) {
    AttachData(name);
}

qzSoftMesh::qzSoftMesh(const qzSoftMesh& other) : qzMesh(), qzSkeletonBody() {
    SetMeshData(other.data);
}

qzSoftMesh::~qzSoftMesh() {
    // The instances go before the data whose effects they were cloned from.
    submeshes.clear();
    effects.clear();
    if (data && --data->useCount <= 0) {
        auto& loaded = SkinnedMeshFactory().loaded;
        const auto found = std::find(loaded.begin(), loaded.end(), data);
        if (found != loaded.end()) {
            loaded.erase(found);
        }
        delete data;
    }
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
            found = qzSoftMeshData::Load(path).release();
            factory.loaded.push_back(found);
        }
        SetMeshData(found);
        return;
    }
    // Not listed: every missing mesh gets empty data of its own.
    SetMeshData(new qzSoftMeshData());
}

void qzSoftMesh::SetMeshData(qzMeshData* meshData) {
    qzMesh::SetMeshData(meshData);
    skinned = true;
}

void qzSoftMesh::RenderInstances(const qzMatrix* matrices, int32_t count, int32_t passIndex,
                                 uint32_t passId, qzShaderInstanceBase* overrideEffect) {
    if (passIndex < 0 || passIndex > 31) {
        return;
    }
    const uint32_t bit = 1u << passIndex;
    if (!overrideEffect && (GetPassMask(passId) & bit) == 0) {
        return;
    }
    if (!AdvanceMatrices(matrices, count)) {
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
                video->SetStreamSource(0, stream.output.get());
                video->SetStreamSource(1, stream.bones.get());
                video->SetIndexBuffer(group.indexBuffer.get());
                video->SetVertexFormat(group.format.get());
                effect->SetParent(this);
                video->SetShader(effect, passIndex, passId);
                video->DrawIndexed(batch.indices, batch.vertices, kPrimitiveTriangles);
            }
        }
    }
}
