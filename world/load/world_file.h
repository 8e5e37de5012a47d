// The reader of world files (".QZW"): everything static about a level, in one file made by
// outside tools.
//
// The file is a header ("QZ2", an unused uint32, the version 5, an unused uint32) and ten
// sections, always in this order: collision (vertices, triangles, the world's box), the two
// road networks, the path nodes, the connection net, the deco routes, the render meshes, the
// materials, the mesh groups, the placed objects, and markers, oriented markers and static
// lights. Numbers are little-endian, lists are a uint32 count and their records, strings a
// uint32 byte count and one character per byte.
//
// The world reads the file in load steps spread over frames, so the reader has no load of its
// own: each step calls the reader for its section (or its records, for steps that take a list
// a thousand records per call), in file order, on the one stream the reader keeps open.
// Sections a world does not need are skipped by passing no destination; they advance exactly
// as a full read does.
//
//     qzWorldFileReader reader(level->worldPath);      // header checked, messages printed
//     std::vector<qzVector3> vertices;
//     reader.ReadCollisionVertices(vertices);          // false once the file is refused
//     ...
//     reader.ReadRenderMeshes(nullptr);                // skipped
//
// The file is outside input. Every count and length is measured against the bytes left before
// anything is sized or read, so a damaged count gives a clear message, never a huge
// allocation or a read past the end: "<path> is not a valid world: <what>", after which the
// reader is closed and every further call reads nothing and returns false (the loading goes
// on with empty or default results). Indices the file gives (link targets, triangle corners,
// submesh ranges, mesh groups and slots of placed objects) are checked before use; a bad one
// is dropped or cleared, with one console line per list saying how many were. Deco route node
// indices are kept as the file gives them: the route objects check them against their net.
//
// Main thread only.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "world/roads/path_node.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzCarNet;
class ConnectionNet;
class qzMLP;

struct qzDecoRoute {
    uint32_t modelLetter = 0;     // the model "Models\<65 + letter>.QZM"
    std::vector<uint32_t> nodes;  // connection-net node indices, as the file gives them
};

struct qzWorldVertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};

struct qzWorldVertexStream {
    uint8_t dynamic = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> bytes;  // vertex count * stride
};

struct qzWorldRenderMesh {
    std::vector<qzWorldVertexElement> elements;  // no end marker
    uint32_t vertexCount = 0;                    // the same for every stream
    std::vector<qzWorldVertexStream> streams;
    std::vector<uint32_t> indices;  // each below the vertex count
};

struct qzWorldMaterialProperty {
    qzSharedString name;
    uint32_t type = 0;
    qzSharedString value;  // kind 1 (a texture file name) only; other kinds' bytes are skipped
};

struct qzWorldMaterial {
    qzSharedString effect;
    qzSharedString technique;
    std::vector<qzWorldMaterialProperty> properties;
};

struct qzWorldSubmesh {
    static constexpr uint32_t kNoMesh = 0xFFFFFFFFu;

    uint32_t renderMesh = kNoMesh;  // kNoMesh: nothing to draw
    int32_t material = -1;          // -1: no material
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct qzWorldMeshGroup {
    qzBox bounds;  // local
    uint32_t value = 0;
    std::vector<qzWorldSubmesh> submeshes;
};

struct qzWorldPlacedObject {
    qzSharedString name;
    qzSharedString properties;  // configuration text, one key and value a line
    qzVector3 position;
    qzQuaternion orientation;
    uint32_t meshGroup = 0;
    uint32_t firstSlot = 0;  // the collision triangles the object owns
    uint32_t slotCount = 0;
};

struct qzWorldMarkerRecord {
    qzSharedString name;
    qzVector3 a;
    qzVector3 b;
};

struct qzWorldLightRecord {
    uint32_t kind = 0;  // 0 omni, 2 directional, 3 spot; other values read as omni
    qzVector3 position;
    qzQuaternion orientation;
    float diffuse[4] = {};
    float specular[4] = {};
    float innerConeDegrees = 0.0f;
    float outerConeDegrees = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    int8_t shadowMode = 0;
    int32_t shadowMapWidth = 0;
    int32_t shadowMapHeight = 0;
};

// The two car networks of a world file: the one read first (the level's slot 1, links cut to
// five) and the traffic network read second (slot 0).
struct qzWorldRoadNetworks {
    std::unique_ptr<qzCarNet> firstRead;
    std::unique_ptr<qzCarNet> secondRead;
};

class qzWorldFileReader {
public:
    static constexpr uint32_t kVersion = 5;

    // Opens the path through the mounted file systems and checks the header. A missing file
    // reads as one shorter than 10 bytes: "<path> is not a valid world"; another version:
    // "<path> is not a world". The reader is then closed.
    explicit qzWorldFileReader(const qzSharedString& path);
    // The same over a stream already open (the path names it in messages).
    qzWorldFileReader(std::unique_ptr<qzInputStream> stream, const qzSharedString& path);
    ~qzWorldFileReader();
    qzWorldFileReader(const qzWorldFileReader&) = delete;
    qzWorldFileReader& operator=(const qzWorldFileReader&) = delete;

    // True from an accepted header until the file is refused or closed.
    bool IsOpen() const { return stream_ != nullptr; }
    void Close() { stream_.reset(); }
    const qzSharedString& Path() const { return path_; }

    // Section 1. The triangles are three vertex indices each; one naming a vertex past the
    // vertices read is dropped. The box is the world's centre and half extents.
    bool ReadCollisionVertices(std::vector<qzVector3>& vertices);
    bool ReadCollisionTriangles(std::vector<uint32_t>& corners);
    bool ReadWorldBounds(qzBox& bounds);

    // Section 2, one list into the network: the node array sized once, links resolved to its
    // elements, the node bounds the box of the mapped nodes (half extents -1e13 without any);
    // an empty list gives the two default nodes (0 at the origin linked to 1 at (0, 0, 1)).
    // The network is left with those two default nodes when the list is refused.
    bool ReadRoadNetwork(qzCarNet& network);
    // Both lists: networks made with the world's box and the owner, the first with the debug
    // colour (1, 0, 0, 1) and at most five links a node. Null networks when the reader is not
    // open; default ones after a refusal.
    qzWorldRoadNetworks ReadRoadNetworks(const qzBox& worldBounds, qzMLP* owner);

    // Section 3 into the array (links resolved).
    bool ReadPathNodes(qzPathNodeArray& nodes);
    // Section 4 into the network's node array, or skipped without one.
    bool ReadConnectionNet(ConnectionNet* network);
    // Section 5: the routes, or skipped without a list; `routeCount` is their number either
    // way (the base world reserves an entity id for each).
    bool ReadDecoRoutes(std::vector<qzDecoRoute>* routes, uint32_t& routeCount);

    // Sections 6 to 9 record by record: Begin gives the count, then one Read per record (a
    // null record skips it). The list forms read or skip a whole section.
    bool BeginRenderMeshes(uint32_t& count);
    bool ReadRenderMesh(qzWorldRenderMesh* mesh);
    bool ReadRenderMeshes(std::vector<qzWorldRenderMesh>* meshes);
    bool BeginMaterials(uint32_t& count);
    bool ReadMaterial(qzWorldMaterial* material);
    bool ReadMaterials(std::vector<qzWorldMaterial>* materials);
    // A submesh naming a missing render mesh, or a range outside its mesh, draws nothing
    // (kNoMesh); one naming a missing material has none (-1).
    bool BeginMeshGroups(uint32_t& count);
    bool ReadMeshGroup(qzWorldMeshGroup* group);
    bool ReadMeshGroups(std::vector<qzWorldMeshGroup>* groups);
    // An object naming a missing mesh group or slots past the collision triangles is dropped
    // (the Read gives true and leaves `dropped` set).
    bool BeginPlacedObjects(uint32_t& count);
    bool ReadPlacedObject(qzWorldPlacedObject& object, bool& dropped);
    bool ReadPlacedObjects(std::vector<qzWorldPlacedObject>& objects);

    // Section 10: markers, then the oriented markers (read and not kept), then the lights.
    bool ReadMarkers(std::vector<qzWorldMarkerRecord>& markers);
    bool SkipOrientedMarkers();
    bool ReadStaticLights(std::vector<qzWorldLightRecord>& lights);

private:
    void CheckHeader();
    // Prints "<path> is not a valid world: <why>" and closes the reader; false.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int64_t Left() const;
    // A uint32 count of records of at least `minimumBytes` each that still fit in the file.
    bool ReadCount(uint32_t& count, uint64_t minimumBytes, const char* what);
    // `bytes` more are in the file.
    bool Holds(uint64_t bytes) const { return static_cast<uint64_t>(Left()) >= bytes; }
    // The stream came up short (a string count past the end, for one).
    bool CheckStream(const char* what);
    // Reads `count` link indices of a node of a list of `listCount`, appending valid ones.
    template <typename Node>
    bool ReadLinks(Node& node, Node* list, uint32_t listCount, uint32_t& badLinks,
                   const char* what);
    void ReportDropped(uint32_t dropped, const char* what);
    qzVector3 ReadVector();
    qzQuaternion ReadQuaternion();

    std::unique_ptr<qzInputStream> stream_;
    qzSharedString path_;
    // What later sections' indices are checked against.
    uint32_t collisionVertexCount_ = 0;
    uint32_t triangleCount_ = 0;
    uint32_t meshGroupCount_ = 0;
    uint32_t materialCount_ = 0;
    struct MeshRanges {
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
    };
    std::vector<MeshRanges> meshRanges_;
    // Counts of the record-by-record lists in progress.
    uint32_t badIndices_ = 0;
    uint32_t badSubmeshes_ = 0;
    uint32_t droppedObjects_ = 0;
    uint32_t listLeft_ = 0;
};
