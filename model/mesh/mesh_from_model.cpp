// Mesh data built from an in-memory model instead of a file (the mesh reducer's path).
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_data.h"
#include "model/mesh/mesh_services.h"
#include "model/model_file.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills a stream's buffer from the model's 32-byte records. A stride above the record takes
// zeros after it, rather than reading beyond the record into the next one.
void FillStream(qzVertexBuffer* buffer, const qzModelStream& stream) {
    // A null buffer (no device), an empty record list or a zero stride leaves nothing to copy, so
    // the function returns before it locks anything.
    const uint32_t count = static_cast<uint32_t>(stream.vertices.size());
    if (!buffer || count == 0 || stream.stride == 0) {
        return;
    }
    auto* target = static_cast<uint8_t*>(buffer->Lock({0, static_cast<int32_t>(count)}, 0));
    if (!target) {
        return;
    }
    // Only the shorter of stride and record is copied. With a stride of 40, 32 bytes come from the
    // record and the memset clears the last 8; with a stride of 24, the first 24 bytes are copied
    // and the memset gets a length of 0.
    const size_t copied = std::min<size_t>(stream.stride, sizeof(qzModelVertex));
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* vertex = target + size_t{v} * stream.stride;
        std::memcpy(vertex, stream.vertices[v].values, copied);
        std::memset(vertex + copied, 0, stream.stride - copied);
    }
    buffer->Unlock();
}

// Copies the model's 32-bit indices into the device buffer at whichever width the buffer reports.
// Nothing is range-checked here: the caller runs the model's own check first, and the 16-bit
// branch would silently drop the upper half of a larger index.
void FillIndices(qzIndexBuffer* buffer, const std::vector<uint32_t>& indices) {
    if (!buffer || indices.empty()) {
        return;
    }
    void* target = buffer->Lock({0, static_cast<int32_t>(indices.size())}, 0);
    if (!target) {
        return;
    }
    if (buffer->Is16Bit()) {
        auto* narrow = static_cast<uint16_t*>(target);
        for (size_t i = 0; i < indices.size(); ++i) {
            narrow[i] = static_cast<uint16_t>(indices[i]);
        }
    } else {
        std::memcpy(target, indices.data(), indices.size() * 4);
    }
    buffer->Unlock();
}

}  // namespace

// Checks the whole model first, then builds groups, materials, parts and nodes in that order;
// parts come before nodes because a node's box is taken from the part it names. The result is
// never null: a rejected model gives data with only its name filled in here, so callers can't
// detect failure by testing the pointer.
std::unique_ptr<qzStaticMeshData> qzStaticMeshData::LoadFromModel(const qzModelFile& model,
                                                                  const qzSharedString& suffix) {
    auto data = std::make_unique<qzStaticMeshData>();
    data->name = model.path.Concat(suffix);
    // Lists that do not fit together would make the device read outside its buffers.
    const qzSharedString problem = model.Problem();
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls is not a valid mesh: %ls", model.path.CStr(),
                      problem.CStr());
        return data;
    }
    qzVideo* video = data->video;
    // Without a device the groups still get their elements, strides and counts, while the format
    // and the buffers stay null.
    for (const qzModelVertexGroup& source : model.vertexGroups) {
        qzVertexGroup group;
        group.elements = source.elements;
        group.vertexCount = source.VertexCount();
        group.indexCount = static_cast<uint32_t>(source.indices.size());
        if (video) {
            group.format.reset(video->CreateVertexFormat(
                group.elements.data(), static_cast<int32_t>(group.elements.size())));
        }
        for (const qzModelStream& stream : source.streams) {
            group.strides.push_back(stream.stride);
            qzVertexBuffer* buffer =
                video ? video->CreateVertexBuffer(static_cast<int32_t>(stream.stride),
                                                  static_cast<int32_t>(group.vertexCount), false,
                                                  true)
                      : nullptr;
            // A null buffer is stored as well, so strides and vertexBuffers keep one entry per
            // stream and the same index fits both.
            group.vertexBuffers.emplace_back(buffer);
            FillStream(buffer, stream);
        }
        if (video) {
            group.indexBuffer.reset(
                video->CreateIndexBuffer(static_cast<int32_t>(group.indexCount),
                                         static_cast<int32_t>(group.vertexCount), false, true));
        }
        FillIndices(group.indexBuffer.get(), source.indices);
        data->vertexGroups.push_back(std::move(group));
    }
    // The materials' effects are loaded by name, so that the mesh draws like one from a file.
    for (const qzModelMaterial& source : model.materials) {
        qzMeshMaterial material;
        material.effectName = source.effectName;
        material.parameters = source.parameters;
        material.effect.reset(LoadMeshEffect(video, source.effectName));
        data->materials.push_back(std::move(material));
    }
    for (const qzModelPart& source : model.parts) {
        qzMeshPart part;
        for (const qzModelBatch& b : source.batches) {
            // A batch whose material is 0xFFFFFFFF is given material 0, so the marker never
            // reaches the mesh data as an index; other material numbers pass through unchanged.
            part.batches.push_back({b.vertexGroup, b.material == 0xFFFFFFFFu ? 0u : b.material,
                                    b.indexStart, b.indexCount, b.vertexStart, b.vertexCount});
        }
        data->parts.push_back(std::move(part));
    }
    for (const qzModelNode& source : model.nodes) {
        qzMeshNode node;
        node.name = source.name;
        node.properties = source.properties;
        node.position = source.position;
        node.rotation = source.rotation;
        node.third = source.third;
        node.part = source.part;
        // The signed test must come first, since a negative part cast to size_t would turn into a
        // huge index. A node whose part is negative or past the list keeps its default box.
        if (source.part >= 0 && static_cast<size_t>(source.part) < data->parts.size()) {
            node.box = TransformBox(data->parts[static_cast<size_t>(source.part)].box,
                                    MatrixFromQuaternionPosition(node.rotation, node.position));
        }
        data->nodes.push_back(std::move(node));
    }
    return data;
}
