// Skinned mesh data: the shared resource behind a skinned body, read from a mesh file of the
// ".QZM" family whose vertices each name the one bone that carries them.
//
// The file, little-endian; a string is a uint32 byte count and that many 8-bit characters:
// the magic "QZ2", an unused uint32, the version (3), the subversion s, an unused uint32, the
// properties text (read and dropped), then
//   1. vertex groups: uint32 element count and 8 bytes per element (dropped: the layout is
//      fixed), uint32 vertex count V, uint32 stream count, and per stream an unused byte, the
//      stride (36) and V records {position 3 floats, bone index 1 float, normal 3 floats,
//      texture coordinate 2 floats}; then uint32 index count and that many uint32 indices;
//   2. materials: name, then variables (name, kind, byte count, bytes; kind 1 names a texture);
//   3. s not 0: parts (a box when s >= 4, a skipped text when s >= 3, 24-byte batches {group,
//      unused, first vertex, vertex count, first index, index count}) and then nodes (name,
//      position, rotation, third vector, unused uint32, properties text, part index, and an
//      unused uint32 when s >= 2); s = 0: nodes that each carry their own batches, each node
//      getting a part of its own;
//   4. helpers: name and two vectors.
// Files of subversion below 3 (or 2 for nodes) are loaded with a "Please re-export" note.
//
// Every batch of a skinned mesh draws with material 0. The data keeps the records in memory
// with the bone index truncated toward zero, and for the device each group gets the fixed
// format below, one output buffer per stream (65,536 vertices of 32 bytes, dynamic) holding the
// vertices at rest, a bone buffer (one float per vertex) and the index buffer. The skinning
// effect places each vertex by the bone matrix its bone index picks ("WorldArray[i]", set by
// the skeleton), so nothing is written per frame:
//     stream 0: position FLOAT3 at 0, normal FLOAT3 at 12, texture coordinate FLOAT2 at 24;
//     stream 1: bone index FLOAT1 (blend indices) at 0.
//
// Loading checks every count against the bytes left before anything is sized, every stride
// (36 only), every vertex count against the output buffer (65,536), every bone index against
// the bone variables a body carries (0..99, finite), every index against its group, every batch
// against its group's ranges and every node's part against the parts. A file that breaks one is
// "not a valid mesh" from that point on, and the data keeps the sections read before it; a
// short or foreign header leaves it empty.
//
// Skinned mesh instances (model/mesh/soft_mesh.h) share one data object per file name; main
// thread only.
#pragma once

#include "model/mesh/mesh_data.h"

#include <cstdint>
#include <memory>
#include <vector>

struct qzSkinnedVertex {
    float position[3] = {};
    int32_t bone = 0;
    float normal[3] = {};
    float texCoord[2] = {};
};

struct qzSkinnedStream {
    std::vector<qzSkinnedVertex> vertices;
    int32_t vertexCount = 0;
    std::unique_ptr<qzVertexBuffer> output;  // the vertices at rest; null without a device
    std::unique_ptr<qzVertexBuffer> bones;   // one float bone index per vertex
};

struct qzSkinnedVertexGroup {
    std::unique_ptr<qzVertexFormat> format;
    std::vector<qzSkinnedStream> streams;
    std::unique_ptr<qzIndexBuffer> indexBuffer;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

class qzSoftMeshData : public qzMeshData {
public:
    static constexpr uint32_t kStoredStride = 36;
    static constexpr uint32_t kOutputStride = 32;
    static constexpr int32_t kOutputVertices = 65536;
    static constexpr int32_t kMaxBones = 100;

    // Empty data: stands for a skinned mesh whose file cannot be found; it draws nothing.
    qzSoftMeshData() = default;
    ~qzSoftMeshData() override;

    // Reads `path` (resolved); the data keeps the path as its name. Always gives an object.
    static std::unique_ptr<qzSoftMeshData> Load(const qzSharedString& path);
    // The same from an open stream; `path` names the file in messages and is the data's name.
    static std::unique_ptr<qzSoftMeshData> LoadFromStream(qzInputStream& in,
                                                          const qzSharedString& path);

    std::vector<qzSkinnedVertexGroup> vertexGroups;
};
