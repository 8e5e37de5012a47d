// Mesh files (".QZM") and the shared mesh data read from them.
//
// A mesh file holds one model in the form the video device draws it. All numbers are
// little-endian; a string is a uint32 byte count and that many bytes, one character each. In
// order: the magic "QZ2", an unused uint32, the version (3), the subversion (3 or 4; 4 adds a box
// to each part, below 3 parts have neither box nor properties text), an unused uint32 and the
// mesh's properties text; then
//   1. vertex groups: elements (8 bytes each, the device layout), the vertex count, streams
//      (dynamic byte, stride, stride x vertex count bytes) and uint32 indices of a triangle list;
//   2. materials: effect name, then parameters (name, kind, byte count, bytes);
//   3. parts: box (subversion 4), properties text (subversion 3), 24-byte batches {group,
//      material (0xFFFFFFFF = 0), first vertex, vertex count, first index, index count};
//   4. nodes: name, position, rotation (x, y, z, w), a third vector, an unused uint32, the
//      properties text, the part index, an unused uint32;
//   5. helpers: name and two vectors; 6. helper groups (a run-time file has none);
//   7. when bytes remain: an unused uint32 and the lights; 8. when bytes still remain: markers.
//
// `qzStaticMeshData::Load` reads one file, makes the vertex formats, buffers and material
// effects on the video device current at construction, and always yields an object: complete,
// partial (what was read before a failure) or empty. Mesh instances (model/mesh/mesh.h) find
// or load the data per file name and texture suffix and share it by its use count; nothing else
// creates it.
//
// Every count, stride, range and index in the file is checked against the bytes left and the
// lists it names before it is used: a file that breaks one is "not a valid mesh" from that point
// on, and the data keeps the sections read before it. A stream whose elements reach past its
// stride is refused the same way, as is a node naming a part that does not exist. A set marker
// flag turns the marker's third value into its reciprocal, except that a stored 0 stays 0. A
// material whose effect cannot be made has no instance, and its batches draw nothing.
//
// Main thread only.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/named_entry.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzVideo;
class qzInputStream;
class qzModelFile;

struct qzMeshMaterial {
    qzSharedString effectName;
    std::vector<qzNamedEntry> parameters;
    std::unique_ptr<qzShaderInstance> effect;  // null until loaded, or without a device
};

struct qzVertexGroup {
    std::unique_ptr<qzVertexFormat> format;
    std::vector<std::unique_ptr<qzVertexBuffer>> vertexBuffers;  // one per stream
    std::unique_ptr<qzIndexBuffer> indexBuffer;
    // What the file stated, kept for range checks: devices without drawing make no buffers.
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    std::vector<qzVertexElement> elements;
    std::vector<uint32_t> strides;
};

struct qzMeshBatch {
    uint32_t vertexGroup = 0;
    uint32_t material = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

struct qzMeshPart {
    qzBox box{};  // all 0 when the file has none
    std::vector<qzMeshBatch> batches;
};

struct qzMeshNode {
    qzSharedString name;
    qzVector3 position{};
    qzQuaternion rotation;
    qzVector3 third{};
    qzSharedString properties;
    qzBox box{};  // the part's box placed by the node, in mesh space
    int32_t part = 0;
};

struct qzMeshHelper {
    qzSharedString name;
    qzVector3 first{};
    qzVector3 second{};
};

struct qzMeshLight {
    qzSharedString name;
    uint32_t kind = 0;
    qzVector3 position{};
    qzQuaternion rotation;
    qzVector3 vector{};
    float colourA[4] = {1, 1, 1, 1};
    float colourB[4] = {1, 1, 1, 1};
    float values[4] = {};
    bool flag = false;
    uint32_t words[2] = {};
};

struct qzMeshMarker {
    qzSharedString name;
    bool flag = false;
    qzVector3 position{};
    qzQuaternion rotation;
    qzVector3 vector{};
    float values[4] = {};  // first to fourth (the file stores third, fourth, first, second)
};

class qzMeshData {
public:
    qzMeshData();
    virtual ~qzMeshData();
    qzMeshData(const qzMeshData&) = delete;
    qzMeshData& operator=(const qzMeshData&) = delete;

    int32_t useCount = 0;
    qzVideo* video;       // the current device at construction; may be null (no drawing)
    qzSharedString name;  // path followed by the texture suffix: the sharing key
    qzPropertyList properties;
    std::vector<qzMeshMaterial> materials;
    std::vector<qzMeshPart> parts;
    std::vector<qzMeshNode> nodes;
    std::vector<qzMeshHelper> helpers;
    std::vector<qzMeshLight> lights;
    std::vector<qzMeshMarker> markers;
};

class qzStaticMeshData : public qzMeshData {
public:
    // Empty data: stands for a mesh whose file cannot be found; it draws nothing.
    qzStaticMeshData() = default;
    ~qzStaticMeshData() override;

    // Reads `path` (resolved) and loads textures with `suffix` after their base names.
    static std::unique_ptr<qzStaticMeshData> Load(const qzSharedString& path,
                                                  const qzSharedString& suffix);
    // The same from an in-memory model, under the model's path: no properties, helpers,
    // lights or markers, parts without boxes (mesh/mesh_from_model.cpp). A model whose lists
    // do not fit together gives empty data with a console line.
    static std::unique_ptr<qzStaticMeshData> LoadFromModel(const qzModelFile& model,
                                                           const qzSharedString& suffix);
    // The same from an open stream; `path` names the file in messages.
    static std::unique_ptr<qzStaticMeshData> LoadFromStream(qzInputStream& in,
                                                            const qzSharedString& path,
                                                            const qzSharedString& suffix);

    std::vector<qzVertexGroup> vertexGroups;
    // Set by the world code once it has added its second vertex stream to every group.
    int32_t processed = 0;
};

// Strips trailing decimal digits and '_' from a helper name ("HeadLight_01" -> "HeadLight").
qzSharedString StripHelperName(const qzSharedString& name);
