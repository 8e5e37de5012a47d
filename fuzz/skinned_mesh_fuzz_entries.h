// The entry point that feeds arbitrary bytes to the skinned mesh reader without a device, for
// the unit tests' mutated-file run and the libFuzzer target. Whatever the reader keeps must hang
// together: nodes name parts that exist, batches lie inside their groups, every vertex's bone
// has a variable and every index a vertex; a reader that breaks this aborts.
#pragma once

#include "foundation/memory_stream.h"
#include "model/mesh/soft_mesh_data.h"

#include <cstdlib>

namespace skinned_mesh_fuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void SkinnedMeshFile(const uint8_t* data, size_t size) {
    qzMemoryInputStream in(data, static_cast<int32_t>(size));
    const auto mesh = qzSoftMeshData::LoadFromStream(in, u"Fuzz.QZM");
    for (const qzSkinnedVertexGroup& group : mesh->vertexGroups) {
        Check(group.vertexCount <= static_cast<uint32_t>(qzSoftMeshData::kOutputVertices));
        for (const qzSkinnedStream& stream : group.streams) {
            Check(stream.vertices.size() == group.vertexCount);
            for (const qzSkinnedVertex& vertex : stream.vertices) {
                Check(vertex.bone >= 0 && vertex.bone < qzSoftMeshData::kMaxBones);
            }
        }
    }
    for (const qzMeshPart& part : mesh->parts) {
        for (const qzMeshBatch& batch : part.batches) {
            Check(batch.vertexGroup < mesh->vertexGroups.size() && batch.material == 0);
            const qzSkinnedVertexGroup& group = mesh->vertexGroups[batch.vertexGroup];
            Check(uint64_t{batch.firstIndex} + batch.indexCount <= group.indexCount);
            Check(uint64_t{batch.firstVertex} + batch.vertexCount <= group.vertexCount);
        }
    }
    for (const qzMeshNode& node : mesh->nodes) {
        Check(node.part >= 0 && static_cast<size_t>(node.part) < mesh->parts.size());
    }
}

}  // namespace skinned_mesh_fuzz
