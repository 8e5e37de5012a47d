/*
 * Reads a world file section by section, in stored order, and checks what it reads against the
 * bytes left and against earlier sections. Lists start in ReadCount, which refuses an impossible
 * count before memory is set aside for it. A refusal prints its reason and closes the stream, so
 * later reads fail quietly. References to missing things are milder: they are cleared or dropped,
 * and a total is printed. The vertex, triangle, mesh, material and group counts kept along the way
 * are what later sections are checked against, so the order of calls is fixed.
 */
#include "world/load/world_file.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "world/roads/car_net.h"
#include "world/roads/connection_net.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// A first gate only: the header takes 15 bytes, and a file of 10 to 14 bytes is left to the stream
// check at the end of CheckHeader.
constexpr int32_t kShortestFile = 10;
constexpr uint32_t kMostLinksOfFirstNetwork = 5;
// Start value for the smallest and largest coordinates, so that the first mapped node replaces it.
constexpr float kNoBoundYet = 1e13f;

// The smallest records of each list, with every inner list empty and every string blank.
constexpr uint64_t kVertexBytes = 12;
constexpr uint64_t kTriangleBytes = 12;
constexpr uint64_t kRoadNodeBytes = 30;  // id, position, float, two flags, links, attribute
// Position and link count.
constexpr uint64_t kPathNodeBytes = 16;
// Position, speed and link count.
constexpr uint64_t kNetNodeBytes = 20;
constexpr uint64_t kDecoRouteBytes = 8;
constexpr uint64_t kRenderMeshBytes = 16;  // four counts
constexpr uint64_t kVertexElementBytes = 8;
// One byte for the dynamic flag and four for the stride.
constexpr uint64_t kVertexStreamBytes = 5;
constexpr uint64_t kMaterialBytes = 12;
constexpr uint64_t kMaterialPropertyBytes = 12;
// The box (24), the value (4) and the submesh count (4).
constexpr uint64_t kMeshGroupBytes = 32;
// The 24 bytes that ReadMeshGroup passes over, then six words of 4.
constexpr uint64_t kSubmeshBytes = 48;
// Two blank strings (8), position and orientation (28), 12 bytes passed over and three words (12).
constexpr uint64_t kPlacedObjectBytes = 60;
constexpr uint64_t kMarkerBytes = 28;
constexpr uint64_t kOrientedMarkerBytes = 32;
// Name (4), kind (4), position and orientation (28), 12 bytes passed over, two colours (32), cone
// angles and distances (16), shadow mode (1) and shadow map size (8).
constexpr uint64_t kLightBytes = 105;

std::unique_ptr<qzCarNet> DefaultNetwork(const qzBox& worldBounds, qzMLP* owner) {
    return std::make_unique<qzCarNet>(worldBounds, owner);
}

// The two nodes an empty network gets, so that a loaded network is never empty.
void GiveDefaultNodes(qzCarNet& network) {
    network.nodes.Release();
    qzRoadNode fill;
    network.nodes.Resize(2, &fill, 0);
    // Links are pointers into the node array, so this one can be made only after Resize. It runs
    // one way, from node 0 to node 1.
    network.nodes[0].links.push_back(&network.nodes[1]);
    network.nodes[1].position = {0.0f, 0.0f, 1.0f};
}

}  // namespace

qzWorldFileReader::qzWorldFileReader(const qzSharedString& path)
    : qzWorldFileReader(OpenFile(path), path) {}

// The path serves the messages only; the bytes come from the stream, which may be null.
qzWorldFileReader::qzWorldFileReader(std::unique_ptr<qzInputStream> stream,
                                     const qzSharedString& path)
    : stream_(std::move(stream)), path_(path) {
    // Checked in the constructor, so IsOpen() tells the caller at once whether there are sections
    // to read.
    CheckHeader();
}

qzWorldFileReader::~qzWorldFileReader() = default;

// The header is three magic bytes, a word that is ignored, the version and another ignored word:
// 15 bytes, after which the collision vertices begin.
void qzWorldFileReader::CheckHeader() {
    // Says nothing here: OpenWorldFile has already reported a missing file.
    if (!stream_) {
        return;
    }
    uint8_t magic[3] = {};
    if (stream_->Size() < kShortestFile || stream_->ReadBytes(magic, 3) != 3 || magic[0] != 'Q' ||
        magic[1] != 'Z' || magic[2] != '2') {
        ConsolePrintf(&g_Console, "%ls is not a valid world", path_.CStr());
        Close();
        return;
    }
    stream_->ReadU32();
    if (stream_->ReadU32() != kVersion) {
        ConsolePrintf(&g_Console, "%ls is not a world", path_.CStr());
        Close();
        return;
    }
    stream_->ReadU32();
    CheckStream("the header");
}

// Makes a failure final. Once a section cannot be read its end is unknown, so nothing after it can
// be found either, and closing the stream stops the later readers. The answer is false in every
// case, which lets callers write the refusal as their return statement. Callers may pass Left() as
// an argument, since it is worked out before the stream closes.
bool qzWorldFileReader::Refuse(const char* format, ...) {
    char why[256];
    va_list arguments;
    va_start(arguments, format);
    // A reason longer than 255 characters is cut off, not written past the buffer.
    std::vsnprintf(why, sizeof(why), format, arguments);
    va_end(arguments);
    ConsolePrintf(&g_Console, "%ls is not a valid world: %s", path_.CStr(), why);
    Close();
    return false;
}

// Answers 0 for a closed reader, and also when the position lies beyond the end, so no caller sees
// a negative number.
int64_t qzWorldFileReader::Left() const {
    if (!stream_) {
        return 0;
    }
    return std::max<int64_t>(int64_t{stream_->Size()} - stream_->Tell(), 0);
}

// Weighs a stored count against the smallest size a record can have. With 11,999 bytes left, 1,000
// collision vertices of 12 bytes are refused before anything is allocated. This is a lower bound
// only: records with strings or inner lists can be longer, so their readers check again as they
// go. On failure count stays 0.
bool qzWorldFileReader::ReadCount(uint32_t& count, uint64_t minimumBytes, const char* what) {
    count = 0;
    if (!stream_) {
        return false;
    }
    if (!Holds(4)) {
        return Refuse("it ends before the %s", what);
    }
    const uint32_t stored = stream_->ReadU32();
    // The minimum size is a 64-bit value, so the product is too, and a huge stored count cannot
    // wrap round to a small one.
    if (!Holds(stored * minimumBytes)) {
        return Refuse("%u %s do not fit in the %lld bytes left", stored, what,
                      static_cast<long long>(Left()));
    }
    count = stored;
    return true;
}

// Called after a run of reads instead of after each one. By then the values may have been read
// past the end, so on false the callers throw away what they filled.
bool qzWorldFileReader::CheckStream(const char* what) {
    if (!stream_) {
        return false;
    }
    if (stream_->Failed()) {
        return Refuse("it ends inside %s", what);
    }
    return true;
}

void qzWorldFileReader::ReportDropped(uint32_t dropped, const char* what) {
    if (dropped > 0) {
        ConsolePrintf(&g_Console, "%ls: %u %s", path_.CStr(), dropped, what);
    }
}

// Checks nothing: the stream must be open, and the caller looks at the bytes left before or at the
// stream's state afterwards.
qzVector3 qzWorldFileReader::ReadVector() {
    qzVector3 v;
    v.x = stream_->ReadFloat();
    v.y = stream_->ReadFloat();
    v.z = stream_->ReadFloat();
    return v;
}

// Stored as x, y, z and then w.
qzQuaternion qzWorldFileReader::ReadQuaternion() {
    qzQuaternion q;
    q.x = stream_->ReadFloat();
    q.y = stream_->ReadFloat();
    q.z = stream_->ReadFloat();
    q.w = stream_->ReadFloat();
    return q;
}

// Turns stored node numbers into pointers into the list, so the list must have its final size
// before the first call; a later resize could leave the links dangling. A number outside the list
// is left out and counted. With 3 nodes, the stored links 1, 7 and 2 give pointers to nodes 1 and
// 2 and one bad link. On false the stream is closed and the caller has to discard the half-read
// list.
template <typename Node>
bool qzWorldFileReader::ReadLinks(Node& node, Node* list, uint32_t listCount, uint32_t& badLinks,
                                  const char* what) {
    const uint32_t linkCount = stream_->ReadU32();
    // Widened first: 1,073,741,824 links times 4 would be 0 in 32 bits and pass the test.
    if (!Holds(uint64_t{linkCount} * 4)) {
        return Refuse("%u links of one of the %s do not fit in the %lld bytes left", linkCount,
                      what, static_cast<long long>(Left()));
    }
    node.links.reserve(linkCount);
    for (uint32_t i = 0; i < linkCount; ++i) {
        const uint32_t target = stream_->ReadU32();
        if (target < listCount) {
            node.links.push_back(&list[target]);
        } else {
            ++badLinks;
        }
    }
    return true;
}

// Either the whole list is read or the list ends up empty.
bool qzWorldFileReader::ReadCollisionVertices(std::vector<qzVector3>& vertices) {
    vertices.clear();
    uint32_t count = 0;
    if (!ReadCount(count, kVertexBytes, "collision vertices")) {
        return false;
    }
    vertices.resize(count);
    for (qzVector3& vertex : vertices) {
        vertex = ReadVector();
    }
    if (!CheckStream("the collision vertices")) {
        vertices.clear();
        return false;
    }
    // Set after the last check. ReadCollisionTriangles measures corners against it.
    collisionVertexCount_ = count;
    return true;
}

// Must follow ReadCollisionVertices, whose count decides which corners exist.
bool qzWorldFileReader::ReadCollisionTriangles(std::vector<uint32_t>& corners) {
    corners.clear();
    uint32_t count = 0;
    if (!ReadCount(count, kTriangleBytes, "collision triangles")) {
        return false;
    }
    // Bad triangles are pointed at vertex 0 below, so at least one vertex has to exist.
    if (count > 0 && collisionVertexCount_ == 0) {
        return Refuse("%u collision triangles have no vertices", count);
    }
    corners.resize(size_t{count} * 3);
    uint32_t flattened = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Triangle i starts at corner 3 * i, so triangle 2 has corners 6, 7 and 8.
        uint32_t* triangle = &corners[size_t{i} * 3];
        for (int corner = 0; corner < 3; ++corner) {
            triangle[corner] = stream_->ReadU32();
        }
        // Triangle i is the object slot i, so a bad triangle keeps its place, without area.
        if (triangle[0] >= collisionVertexCount_ || triangle[1] >= collisionVertexCount_ ||
            triangle[2] >= collisionVertexCount_) {
            // With 100 vertices, the triangle 5, 100, 7 becomes 0, 0, 0, because 99 is the last
            // valid number.
            triangle[0] = triangle[1] = triangle[2] = 0;
            ++flattened;
        }
    }
    if (!CheckStream("the collision triangles")) {
        corners.clear();
        return false;
    }
    // Placed objects name ranges of these slots, and ReadPlacedObject checks them against this
    // count.
    triangleCount_ = count;
    ReportDropped(flattened, "collision triangles name missing vertices and are left without area");
    return true;
}

bool qzWorldFileReader::ReadWorldBounds(qzBox& bounds) {
    if (!stream_) {
        return false;
    }
    // Two vectors of 12 bytes. If they are not there, the caller's box is left as it was.
    if (!Holds(24)) {
        return Refuse("it ends before the world bounds");
    }
    bounds.centre = ReadVector();
    bounds.halfExtents = ReadVector();
    return CheckStream("the world bounds");
}

// On failure the network holds the two default nodes and not a half-read list, so it can be used
// either way; false tells the caller that the stream is closed.
bool qzWorldFileReader::ReadRoadNetwork(qzCarNet& network) {
    network.nodes.Release();
    uint32_t count = 0;
    if (!ReadCount(count, kRoadNodeBytes, "road nodes")) {
        GiveDefaultNodes(network);
        return false;
    }
    qzRoadNode fill;
    // Sized before the loop because a link may point at a node further down the list, which has
    // not been read yet.
    network.nodes.Resize(count, &fill, 0);
    qzVector3 minimum{kNoBoundYet, kNoBoundYet, kNoBoundYet};
    qzVector3 maximum{-kNoBoundYet, -kNoBoundYet, -kNoBoundYet};
    uint32_t badLinks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        qzRoadNode& node = network.nodes[i];
        // The stored id is dropped: links name nodes by their place in the list.
        stream_->ReadU32();
        node.position = ReadVector();
        stream_->ReadFloat();
        // Any byte other than 0 counts as set and is stored as 1.
        node.mapped = stream_->ReadU8() != 0 ? 1 : 0;
        node.attachable = stream_->ReadU8() != 0 ? 1 : 0;
        if (!ReadLinks(node, network.nodes.data, count, badLinks, "road nodes")) {
            GiveDefaultNodes(network);
            return false;
        }
        node.attribute = static_cast<int32_t>(stream_->ReadU32());
        // Nodes that are not mapped take no part in the network's box.
        if (node.mapped) {
            minimum = {std::min(minimum.x, node.position.x), std::min(minimum.y, node.position.y),
                       std::min(minimum.z, node.position.z)};
            maximum = {std::max(maximum.x, node.position.x), std::max(maximum.y, node.position.y),
                       std::max(maximum.z, node.position.z)};
        }
    }
    if (!CheckStream("the road nodes")) {
        GiveDefaultNodes(network);
        return false;
    }
    // An empty list is valid. It gets the default nodes but still answers true, so the second
    // network is read from the file as usual.
    if (count == 0) {
        GiveDefaultNodes(network);
    }
    // Mapped nodes with x from 10 to 50 give a centre of 30 and a half extent of 20.
    network.nodeBounds.centre = Vector3Scale(Vector3Add(minimum, maximum), 0.5f);
    network.nodeBounds.halfExtents = Vector3Subtract(maximum, network.nodeBounds.centre);
    ReportDropped(badLinks, "road links name nodes outside their network and are dropped");
    return true;
}

// Answers two networks or none: both are null when the reader was closed before the call, and both
// are set otherwise, even if the file is refused on the way. LoadRoadNetworks counts on this
// pairing.
qzWorldRoadNetworks qzWorldFileReader::ReadRoadNetworks(const qzBox& worldBounds, qzMLP* owner) {
    qzWorldRoadNetworks networks;
    if (!stream_) {
        return networks;
    }
    networks.firstRead = DefaultNetwork(worldBounds, owner);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::copy(red, red + 4, networks.firstRead->debugColour);
    const bool firstRead = ReadRoadNetwork(*networks.firstRead);
    // Applies to the first network only, and also when that network holds just the default nodes.
    networks.firstRead->LimitLinks(kMostLinksOfFirstNetwork);
    networks.secondRead = DefaultNetwork(worldBounds, owner);
    // A refusal in the first network has closed the stream, so there is no second one to read; it
    // gets the default nodes instead.
    if (firstRead) {
        ReadRoadNetwork(*networks.secondRead);
    } else {
        GiveDefaultNodes(*networks.secondRead);
    }
    return networks;
}

bool qzWorldFileReader::ReadPathNodes(qzPathNodeArray& nodes) {
    nodes.Release();
    uint32_t count = 0;
    if (!ReadCount(count, kPathNodeBytes, "path nodes")) {
        return false;
    }
    qzPathNode fill;
    // Sized before the loop, as the links are pointers into this array.
    nodes.Resize(count, &fill, 0);
    uint32_t badLinks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i].position = ReadVector();
        if (!ReadLinks(nodes[i], nodes.data, count, badLinks, "path nodes")) {
            // Earlier nodes may already hold links, so the whole list goes, not just the node that
            // failed.
            nodes.Release();
            return false;
        }
    }
    if (!CheckStream("the path nodes")) {
        nodes.Release();
        return false;
    }
    ReportDropped(badLinks, "path links name nodes outside their list and are dropped");
    return true;
}

// With null the section is walked and its sizes are checked, but no node is kept and link targets
// are not looked at. Either way the stream ends up at the next section.
bool qzWorldFileReader::ReadConnectionNet(ConnectionNet* network) {
    ConnectionNet scratch;
    ConnectionNet& target = network != nullptr ? *network : scratch;
    target.nodes.Release();
    uint32_t count = 0;
    if (!ReadCount(count, kNetNodeBytes, "connection nodes")) {
        return false;
    }
    if (network == nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            // ReadCount allowed for nodes without links. The links of earlier nodes use up bytes
            // too, so the fixed part has to be checked again for each node.
            if (!Holds(kNetNodeBytes)) {
                return Refuse("it ends inside the connection nodes");
            }
            // Position (12) and speed (4).
            stream_->Skip(16);
            const uint32_t linkCount = stream_->ReadU32();
            if (!Holds(uint64_t{linkCount} * 4)) {
                return Refuse(
                    "%u links of one of the connection nodes do not fit in the %lld "
                    "bytes left",
                    linkCount, static_cast<long long>(Left()));
            }
            stream_->Skip(static_cast<int32_t>(linkCount * 4));
        }
        return CheckStream("the connection nodes");
    }
    qzNetNode fill;
    target.nodes.Resize(count, &fill, 0);
    uint32_t badLinks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        qzNetNode& node = target.nodes[i];
        node.position = ReadVector();
        node.speed = stream_->ReadFloat();
        if (!ReadLinks(node, target.nodes.data, count, badLinks, "connection nodes")) {
            target.nodes.Release();
            return false;
        }
    }
    if (!CheckStream("the connection nodes")) {
        target.nodes.Release();
        return false;
    }
    ReportDropped(badLinks, "connection links name nodes outside their net and are dropped");
    return true;
}

// Hands out the number of routes even when the routes themselves are not wanted. It stays 0 until
// the whole list has been read, because LoadRoadNetworks moves the entity ids on by it.
bool qzWorldFileReader::ReadDecoRoutes(std::vector<qzDecoRoute>* routes, uint32_t& routeCount) {
    routeCount = 0;
    if (routes != nullptr) {
        routes->clear();
    }
    uint32_t count = 0;
    if (!ReadCount(count, kDecoRouteBytes, "deco routes")) {
        return false;
    }
    if (routes != nullptr) {
        routes->resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t letter = stream_->ReadU32();
        const uint32_t nodeCount = stream_->ReadU32();
        // The node list has its own length, which the 8 bytes a route was counted with do not
        // cover.
        if (!Holds(uint64_t{nodeCount} * 4)) {
            if (routes != nullptr) {
                routes->clear();
            }
            return Refuse("%u nodes of one of the deco routes do not fit in the %lld bytes left",
                          nodeCount, static_cast<long long>(Left()));
        }
        if (routes == nullptr) {
            stream_->Skip(static_cast<int32_t>(nodeCount * 4));
            continue;
        }
        qzDecoRoute& route = (*routes)[i];
        route.modelLetter = letter;
        route.nodes.resize(nodeCount);
        for (uint32_t& node : route.nodes) {
            node = stream_->ReadU32();
        }
    }
    if (!CheckStream("the deco routes")) {
        if (routes != nullptr) {
            routes->clear();
        }
        return false;
    }
    routeCount = count;
    return true;
}

// Opens the list for reading one mesh at a time: as many calls of ReadRenderMesh must follow as
// count says. listLeft_ counts them down and is shared with the mesh groups and the placed
// objects, so one list has to be finished before the next begins.
bool qzWorldFileReader::BeginRenderMeshes(uint32_t& count) {
    meshRanges_.clear();
    badIndices_ = 0;
    if (!ReadCount(count, kRenderMeshBytes, "render meshes")) {
        return false;
    }
    meshRanges_.reserve(count);
    listLeft_ = count;
    return true;
}

// Reads the vertex elements, the vertex count, the streams and the indices, in that order. With
// null the bulk data is skipped, but the mesh's vertex and index counts are still noted for the
// mesh groups.
bool qzWorldFileReader::ReadRenderMesh(qzWorldRenderMesh* mesh) {
    if (!stream_) {
        return false;
    }
    qzWorldRenderMesh scratch;
    qzWorldRenderMesh& target = mesh != nullptr ? *mesh : scratch;
    // Clears a mesh that the caller uses again, so nothing of the previous one remains.
    target = {};
    uint32_t elementCount = 0;
    if (!ReadCount(elementCount, kVertexElementBytes, "vertex elements of a render mesh")) {
        return false;
    }
    target.elements.resize(elementCount);
    for (qzWorldVertexElement& element : target.elements) {
        element.stream = stream_->ReadU16();
        element.offset = stream_->ReadU16();
        element.type = stream_->ReadU8();
        element.method = stream_->ReadU8();
        element.usage = stream_->ReadU8();
        element.usageIndex = stream_->ReadU8();
    }
    if (!Holds(4)) {
        return Refuse("it ends before the vertex count of a render mesh");
    }
    target.vertexCount = stream_->ReadU32();
    uint32_t streamCount = 0;
    if (!ReadCount(streamCount, kVertexStreamBytes, "vertex streams of a render mesh")) {
        return false;
    }
    target.streams.resize(streamCount);
    for (qzWorldVertexStream& vertexStream : target.streams) {
        vertexStream.dynamic = stream_->ReadU8();
        vertexStream.stride = stream_->ReadU32();
        // A stream holds one stride for each vertex: 1,000 vertices of 32 bytes take 32,000. The
        // product is made in 64 bits, as both factors come from the file.
        const uint64_t bytes = uint64_t{target.vertexCount} * vertexStream.stride;
        if (!Holds(bytes)) {
            return Refuse("%u vertices of %u bytes do not fit in the %lld bytes left",
                          target.vertexCount, vertexStream.stride, static_cast<long long>(Left()));
        }
        if (mesh != nullptr) {
            vertexStream.bytes.resize(bytes);
            stream_->ReadBytes(vertexStream.bytes.data(), static_cast<int32_t>(bytes));
        } else {
            stream_->Skip(static_cast<int32_t>(bytes));
        }
    }
    uint32_t indexCount = 0;
    if (!ReadCount(indexCount, 4, "indices of a render mesh")) {
        return false;
    }
    if (mesh != nullptr) {
        target.indices.resize(indexCount);
        for (uint32_t& index : target.indices) {
            index = stream_->ReadU32();
            // With 100 vertices, index 100 becomes 0. The index is replaced and not removed,
            // because removing it would shift the triangles behind it. A mesh without vertices is
            // left to the check after the loop.
            if (index >= target.vertexCount && target.vertexCount > 0) {
                index = 0;
                ++badIndices_;
            }
        }
    } else {
        stream_->Skip(static_cast<int32_t>(indexCount * 4));
    }
    if (!CheckStream("a render mesh")) {
        return false;
    }
    // Without vertices no index can stand, not even 0.
    if (target.vertexCount == 0 && indexCount > 0) {
        // Skipped indices were not examined, so they are not counted as bad.
        if (mesh != nullptr) {
            badIndices_ += indexCount;
        }
        target.indices.clear();
        indexCount = 0;
    }
    // Added for skipped meshes too, so entry i belongs to mesh i of the file. The index count is
    // the one after the clearing above, so a mesh without vertices has an empty range.
    meshRanges_.push_back({target.vertexCount, indexCount});
    // The last mesh of the list prints the total. The test for more than 0 keeps the counter from
    // running below zero if there are more calls than were announced.
    if (listLeft_ > 0 && --listLeft_ == 0) {
        ReportDropped(badIndices_,
                      "render mesh indices name missing vertices and are set to 0 or dropped");
    }
    return true;
}

bool qzWorldFileReader::ReadRenderMeshes(std::vector<qzWorldRenderMesh>* meshes) {
    if (meshes != nullptr) {
        meshes->clear();
    }
    uint32_t count = 0;
    if (!BeginRenderMeshes(count)) {
        return false;
    }
    if (meshes != nullptr) {
        meshes->resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadRenderMesh(meshes != nullptr ? &(*meshes)[i] : nullptr)) {
            if (meshes != nullptr) {
                // Keeps the meshes that were read whole and removes the failed one with the blank
                // ones after it.
                meshes->resize(i);
            }
            return false;
        }
    }
    return true;
}

// The count stays behind for ReadMeshGroup, which checks material numbers against it. After a
// failure it is 0.
bool qzWorldFileReader::BeginMaterials(uint32_t& count) {
    materialCount_ = 0;
    if (!ReadCount(count, kMaterialBytes, "materials")) {
        return false;
    }
    materialCount_ = count;
    return true;
}

// Reads two strings and a list of properties. With null these are read all the same, since their
// lengths have to be known to find the next material.
bool qzWorldFileReader::ReadMaterial(qzWorldMaterial* material) {
    if (!stream_) {
        return false;
    }
    qzWorldMaterial scratch;
    qzWorldMaterial& target = material != nullptr ? *material : scratch;
    target = {};
    target.effect = stream_->ReadString();
    target.technique = stream_->ReadString();
    // Checked before the property count, because a string that runs past the end leaves the
    // position meaningless.
    if (!CheckStream("a material")) {
        return false;
    }
    uint32_t propertyCount = 0;
    if (!ReadCount(propertyCount, kMaterialPropertyBytes, "properties of a material")) {
        return false;
    }
    if (material != nullptr) {
        target.properties.reserve(propertyCount);
    }
    for (uint32_t i = 0; i < propertyCount; ++i) {
        qzWorldMaterialProperty property;
        property.name = stream_->ReadString();
        property.type = stream_->ReadU32();
        // Type 1 carries a string. Other types carry a length and that many bytes, which are
        // passed over: such a property keeps its name and type and a blank value.
        if (property.type == 1) {
            property.value = stream_->ReadString();
        } else {
            const uint32_t length = stream_->ReadU32();
            if (!Holds(length)) {
                return Refuse(
                    "a material property of %u bytes does not fit in the %lld bytes "
                    "left",
                    length, static_cast<long long>(Left()));
            }
            stream_->Skip(static_cast<int32_t>(length));
        }
        if (!CheckStream("a material property")) {
            return false;
        }
        if (material != nullptr) {
            target.properties.push_back(std::move(property));
        }
    }
    return true;
}

bool qzWorldFileReader::ReadMaterials(std::vector<qzWorldMaterial>* materials) {
    if (materials != nullptr) {
        materials->clear();
    }
    uint32_t count = 0;
    if (!BeginMaterials(count)) {
        return false;
    }
    if (materials != nullptr) {
        materials->resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadMaterial(materials != nullptr ? &(*materials)[i] : nullptr)) {
            if (materials != nullptr) {
                materials->resize(i);
            }
            return false;
        }
    }
    return true;
}

// Comes after the render meshes and the materials, whose counts the submeshes are checked against.
bool qzWorldFileReader::BeginMeshGroups(uint32_t& count) {
    meshGroupCount_ = 0;
    badSubmeshes_ = 0;
    if (!ReadCount(count, kMeshGroupBytes, "mesh groups")) {
        return false;
    }
    meshGroupCount_ = count;
    listLeft_ = count;
    return true;
}

// Reads a box, a value and the submeshes. References to missing things are cleared one by one, and
// a submesh keeps its place in the group either way.
bool qzWorldFileReader::ReadMeshGroup(qzWorldMeshGroup* group) {
    if (!stream_) {
        return false;
    }
    qzWorldMeshGroup scratch;
    qzWorldMeshGroup& target = group != nullptr ? *group : scratch;
    target = {};
    // The 28 bytes of box and value; ReadCount looks after the submesh count that follows.
    if (!Holds(kMeshGroupBytes - 4)) {
        return Refuse("it ends inside a mesh group");
    }
    target.bounds.centre = ReadVector();
    target.bounds.halfExtents = ReadVector();
    target.value = stream_->ReadU32();
    uint32_t submeshCount = 0;
    if (!ReadCount(submeshCount, kSubmeshBytes, "submeshes of a mesh group")) {
        return false;
    }
    // Submeshes have a fixed size, so one skip passes them. None is checked then, and none is
    // reported.
    if (group == nullptr) {
        stream_->Skip(static_cast<int32_t>(submeshCount * kSubmeshBytes));
    } else {
        target.submeshes.resize(submeshCount);
        for (qzWorldSubmesh& submesh : target.submeshes) {
            stream_->Skip(24);
            submesh.renderMesh = stream_->ReadU32();
            submesh.material = static_cast<int32_t>(stream_->ReadU32());
            submesh.firstVertex = stream_->ReadU32();
            submesh.vertexCount = stream_->ReadU32();
            submesh.firstIndex = stream_->ReadU32();
            submesh.indexCount = stream_->ReadU32();
            // Here -1 stands for no material. With 5 materials, 4 is kept, while 5 and -7 both
            // become -1.
            if (submesh.material < -1 ||
                (submesh.material >= 0 &&
                 static_cast<uint32_t>(submesh.material) >= materialCount_)) {
                submesh.material = -1;
                ++badSubmeshes_;
            }
            if (submesh.renderMesh != qzWorldSubmesh::kNoMesh) {
                const bool known = submesh.renderMesh < meshRanges_.size();
                // An unknown mesh gets an empty range instead of a look beyond the end of the
                // list.
                const MeshRanges ranges = known ? meshRanges_[submesh.renderMesh] : MeshRanges{};
                // A range may end exactly at the mesh's last vertex or index: of 100 vertices,
                // first 90 with count 10 passes and count 11 does not. The sums are made in 64
                // bits so that they cannot wrap.
                if (!known ||
                    uint64_t{submesh.firstVertex} + submesh.vertexCount > ranges.vertexCount ||
                    uint64_t{submesh.firstIndex} + submesh.indexCount > ranges.indexCount) {
                    submesh.renderMesh = qzWorldSubmesh::kNoMesh;
                    // A submesh with both a bad material and a bad mesh is counted twice, so the
                    // total counts repairs, not submeshes.
                    ++badSubmeshes_;
                }
            }
        }
    }
    if (!CheckStream("a mesh group")) {
        return false;
    }
    if (listLeft_ > 0 && --listLeft_ == 0) {
        ReportDropped(badSubmeshes_,
                      "submeshes name missing meshes, ranges or materials and are cleared");
    }
    return true;
}

bool qzWorldFileReader::ReadMeshGroups(std::vector<qzWorldMeshGroup>* groups) {
    if (groups != nullptr) {
        groups->clear();
    }
    uint32_t count = 0;
    if (!BeginMeshGroups(count)) {
        return false;
    }
    if (groups != nullptr) {
        groups->resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadMeshGroup(groups != nullptr ? &(*groups)[i] : nullptr)) {
            if (groups != nullptr) {
                // The groups before the failed one were read whole and stay.
                groups->resize(i);
            }
            return false;
        }
    }
    return true;
}

// Needs the collision triangles and the mesh groups to have been read, since objects refer to
// both.
bool qzWorldFileReader::BeginPlacedObjects(uint32_t& count) {
    droppedObjects_ = 0;
    if (!ReadCount(count, kPlacedObjectBytes, "placed objects")) {
        return false;
    }
    listLeft_ = count;
    return true;
}

// There are two kinds of bad result. False means that the file was refused and reading has to
// stop; dropped means that the record was read in full but names something missing, so the caller
// leaves it out and goes on with the next.
bool qzWorldFileReader::ReadPlacedObject(qzWorldPlacedObject& object, bool& dropped) {
    dropped = false;
    if (!stream_) {
        return false;
    }
    object = {};
    object.name = stream_->ReadString();
    object.properties = stream_->ReadString();
    if (!CheckStream("a placed object")) {
        return false;
    }
    // Without the two strings, which have just been read, 52 bytes remain.
    if (!Holds(kPlacedObjectBytes - 8)) {
        return Refuse("it ends inside a placed object");
    }
    object.position = ReadVector();
    object.orientation = ReadQuaternion();
    stream_->Skip(12);
    object.meshGroup = stream_->ReadU32();
    object.firstSlot = stream_->ReadU32();
    object.slotCount = stream_->ReadU32();
    if (!CheckStream("a placed object")) {
        return false;
    }
    // A slot is a collision triangle's number. With 200 triangles, first slot 190 with count 10 is
    // kept and with count 11 is dropped.
    if (object.meshGroup >= meshGroupCount_ ||
        uint64_t{object.firstSlot} + object.slotCount > triangleCount_) {
        dropped = true;
        ++droppedObjects_;
    }
    if (listLeft_ > 0 && --listLeft_ == 0) {
        ReportDropped(droppedObjects_,
                      "placed objects name missing mesh groups or collision slots and are dropped");
    }
    return true;
}

bool qzWorldFileReader::ReadPlacedObjects(std::vector<qzWorldPlacedObject>& objects) {
    objects.clear();
    uint32_t count = 0;
    if (!BeginPlacedObjects(count)) {
        return false;
    }
    // Reserved, not resized, because dropped objects leave no gap in the list.
    objects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        qzWorldPlacedObject object;
        bool dropped = false;
        if (!ReadPlacedObject(object, dropped)) {
            // Objects read before the refusal stay in the list, so the caller has to look at the
            // answer and not at the size.
            return false;
        }
        if (!dropped) {
            objects.push_back(std::move(object));
        }
    }
    return true;
}

bool qzWorldFileReader::ReadMarkers(std::vector<qzWorldMarkerRecord>& markers) {
    markers.clear();
    uint32_t count = 0;
    if (!ReadCount(count, kMarkerBytes, "markers")) {
        return false;
    }
    markers.resize(count);
    for (qzWorldMarkerRecord& marker : markers) {
        marker.name = stream_->ReadString();
        marker.a = ReadVector();
        marker.b = ReadVector();
        // Checked for each marker, as a long name may use up bytes that the count had allowed for
        // later markers.
        if (!CheckStream("a marker")) {
            markers.clear();
            return false;
        }
    }
    return true;
}

bool qzWorldFileReader::SkipOrientedMarkers() {
    uint32_t count = 0;
    if (!ReadCount(count, kOrientedMarkerBytes, "oriented markers")) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The name is read just to get past it, since its length varies; the other 28 bytes are
        // fixed.
        stream_->ReadString();
        if (!Holds(kOrientedMarkerBytes - 4)) {
            return Refuse("it ends inside an oriented marker");
        }
        stream_->Skip(static_cast<int32_t>(kOrientedMarkerBytes - 4));
    }
    return CheckStream("the oriented markers");
}

// Reads the whole list or leaves it empty.
bool qzWorldFileReader::ReadStaticLights(std::vector<qzWorldLightRecord>& lights) {
    lights.clear();
    uint32_t count = 0;
    if (!ReadCount(count, kLightBytes, "static lights")) {
        return false;
    }
    lights.resize(count);
    for (qzWorldLightRecord& light : lights) {
        stream_->ReadString();
        if (!CheckStream("a static light")) {
            lights.clear();
            return false;
        }
        // The 101 bytes after the name, checked together before the fields are read.
        if (!Holds(kLightBytes - 4)) {
            lights.clear();
            return Refuse("it ends inside a static light");
        }
        const uint32_t kind = stream_->ReadU32();
        // Kinds 2 and 3 are kept, and any other number becomes 0.
        light.kind = kind == 2 || kind == 3 ? kind : 0;
        light.position = ReadVector();
        light.orientation = ReadQuaternion();
        stream_->Skip(12);
        for (float& channel : light.diffuse) {
            channel = stream_->ReadFloat();
        }
        for (float& channel : light.specular) {
            channel = stream_->ReadFloat();
        }
        light.innerConeDegrees = stream_->ReadFloat();
        light.outerConeDegrees = stream_->ReadFloat();
        light.nearDistance = stream_->ReadFloat();
        light.farDistance = stream_->ReadFloat();
        // The byte is taken as signed, so a stored 255 becomes -1.
        light.shadowMode = static_cast<int8_t>(stream_->ReadU8());
        light.shadowMapWidth = static_cast<int32_t>(stream_->ReadU32());
        light.shadowMapHeight = static_cast<int32_t>(stream_->ReadU32());
        if (!CheckStream("a static light")) {
            lights.clear();
            return false;
        }
    }
    return true;
}
