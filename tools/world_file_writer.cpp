/*
 * Encodes a described world into the bytes of a world file and supplies a small sample to encode.
 * EncodeWorld walks the description once, section by section, through a Writer that collects the
 * bytes in a memory stream and hands them over at the end. Lists go out as a count and then their
 * entries, with no offsets, so a field added, dropped or moved shifts everything a reader meets
 * after it.
 */
#include "tools/world_file_writer.h"

#include "foundation/memory_stream.h"

namespace {

// Adds the file's compound values, such as vectors, strings and link lists, to the plain writes of
// the memory stream. Take() is meant as the last call.
class Writer {
public:
    void U8(uint8_t v) { out_.WriteU8(v); }
    void U16(uint16_t v) { out_.WriteU16(v); }
    void U32(uint32_t v) { out_.WriteU32(v); }
    void F(float v) { out_.WriteFloat(v); }
    void Vector(const qzVector3& v) {
        F(v.x);
        F(v.y);
        F(v.z);
    }
    void Quaternion(const qzQuaternion& q) {
        F(q.x);
        F(q.y);
        F(q.z);
        F(q.w);
    }
    void String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // The stream takes a signed 32-bit size, so one run of bytes has to stay below 2 GiB.
    void Bytes(const void* data, size_t size) { out_.Write(data, static_cast<int32_t>(size)); }
    void Links(const std::vector<uint32_t>& links) {
        U32(static_cast<uint32_t>(links.size()));
        for (uint32_t link : links) {
            U32(link);
        }
    }
    // The ids start at 100 again in each network, so three nodes get 100, 101 and 102. Links are
    // written as given; the sample's are small numbers from 0 up and can't be mistaken for ids.
    void RoadNetwork(const std::vector<TestRoadNode>& nodes) {
        U32(static_cast<uint32_t>(nodes.size()));
        uint32_t id = 100;
        for (const TestRoadNode& node : nodes) {
            U32(id++);
            Vector(node.position);
            F(12.5f);
            U8(node.mapped ? 7 : 0);  // any non-zero byte is true
            U8(node.attachable ? 1 : 0);
            Links(node.links);
            // A negative attribute keeps its bit pattern: -4 goes out as 0xFFFFFFFC.
            U32(static_cast<uint32_t>(node.attribute));
        }
    }
    std::vector<uint8_t> Take() { return out_.TakeBytes(); }

private:
    qzMemoryOutputStream out_;
};

}  // namespace

// The version is written as given and changes nothing in the layout, so a world can state any
// version over the same sections.
std::vector<uint8_t> EncodeWorld(const TestWorld& world) {
    Writer w;
    w.Bytes("QZ2", 3);
    w.U32(0x12345678);
    w.U32(world.version);
    w.U32(0);

    w.U32(static_cast<uint32_t>(world.vertices.size()));
    for (const qzVector3& v : world.vertices) {
        w.Vector(v);
    }
    // The count is of triangles, not corners: six corners give 2. The list's length must be a
    // multiple of three, or the corners left over would be read as the bounds.
    w.U32(static_cast<uint32_t>(world.corners.size() / 3));
    for (uint32_t corner : world.corners) {
        w.U32(corner);
    }
    w.Vector(world.bounds.centre);
    w.Vector(world.bounds.halfExtents);

    w.RoadNetwork(world.firstNetwork);
    w.RoadNetwork(world.secondNetwork);

    w.U32(static_cast<uint32_t>(world.pathNodes.size()));
    for (const TestPathNode& node : world.pathNodes) {
        w.Vector(node.position);
        w.Links(node.links);
    }
    w.U32(static_cast<uint32_t>(world.connectionNodes.size()));
    for (const TestNetNode& node : world.connectionNodes) {
        w.Vector(node.position);
        w.F(node.speed);
        w.Links(node.links);
    }
    w.U32(static_cast<uint32_t>(world.routes.size()));
    for (const qzDecoRoute& route : world.routes) {
        w.U32(route.modelLetter);
        w.Links(route.nodes);
    }

    w.U32(static_cast<uint32_t>(world.meshes.size()));
    for (const qzWorldRenderMesh& mesh : world.meshes) {
        w.U32(static_cast<uint32_t>(mesh.elements.size()));
        for (const qzWorldVertexElement& e : mesh.elements) {
            w.U16(e.stream);
            w.U16(e.offset);
            w.U8(e.type);
            w.U8(e.method);
            w.U8(e.usage);
            w.U8(e.usageIndex);
        }
        w.U32(mesh.vertexCount);
        w.U32(static_cast<uint32_t>(mesh.streams.size()));
        for (const qzWorldVertexStream& stream : mesh.streams) {
            w.U8(stream.dynamic);
            w.U32(stream.stride);
            // A stream's bytes carry no length of their own, so they must come to vertexCount
            // times the stride. The sample keeps to that with 3 x 20 = 60 and 3 x 4 = 12.
            w.Bytes(stream.bytes.data(), stream.bytes.size());
        }
        // Indices have the same form as links, a count and 32-bit numbers.
        w.Links(mesh.indices);
    }

    w.U32(static_cast<uint32_t>(world.materials.size()));
    for (const TestMaterial& material : world.materials) {
        w.String(material.effect);
        w.String(material.technique);
        w.U32(static_cast<uint32_t>(material.properties.size()));
        for (const TestMaterialProperty& property : material.properties) {
            w.String(property.name);
            w.U32(property.type);
            // The type picks which field is written, and the other one is ignored. Both forms are
            // a length followed by that many bytes.
            if (property.type == 1) {
                w.String(property.text);
            } else {
                w.U32(static_cast<uint32_t>(property.bytes.size()));
                w.Bytes(property.bytes.data(), property.bytes.size());
            }
        }
    }

    w.U32(static_cast<uint32_t>(world.groups.size()));
    for (const qzWorldMeshGroup& group : world.groups) {
        w.Vector(group.bounds.centre);
        w.Vector(group.bounds.halfExtents);
        w.U32(group.value);
        w.U32(static_cast<uint32_t>(group.submeshes.size()));
        for (const qzWorldSubmesh& submesh : group.submeshes) {
            // The values don't matter but their 24 bytes do: without them the submesh's own fields
            // would be read from the wrong place.
            for (int i = 0; i < 6; ++i) {
                w.F(-1.0f);  // not kept by any reader
            }
            w.U32(submesh.renderMesh);
            // A material of -1 goes out as 0xFFFFFFFF.
            w.U32(static_cast<uint32_t>(submesh.material));
            w.U32(submesh.firstVertex);
            w.U32(submesh.vertexCount);
            w.U32(submesh.firstIndex);
            w.U32(submesh.indexCount);
        }
    }

    w.U32(static_cast<uint32_t>(world.objects.size()));
    for (const TestPlacedObject& object : world.objects) {
        w.String(object.name);
        w.String(object.properties);
        w.Vector(object.position);
        w.Quaternion(object.orientation);
        // Taken from no field of the object; it holds the 12 bytes between the orientation and the
        // mesh group.
        w.Vector({9.0f, 9.0f, 9.0f});
        w.U32(object.meshGroup);
        w.U32(object.firstSlot);
        w.U32(object.slotCount);
    }

    w.U32(static_cast<uint32_t>(world.markers.size()));
    for (const TestMarker& marker : world.markers) {
        w.String(marker.name);
        w.Vector(marker.a);
        w.Vector(marker.b);
    }
    w.U32(static_cast<uint32_t>(world.orientedMarkers.size()));
    for (const TestMarker& marker : world.orientedMarkers) {
        w.String(marker.name);
        w.Vector(marker.a);
        // Oriented markers share the plain markers' type, but here b is left out and a default
        // rotation stands in its place.
        w.Quaternion({});
    }
    w.U32(static_cast<uint32_t>(world.lights.size()));
    for (const TestLight& light : world.lights) {
        w.String(light.name);
        w.U32(light.kind);
        w.Vector(light.position);
        w.Quaternion(light.orientation);
        w.Vector({5.0f, 5.0f, 5.0f});
        for (float c : light.diffuse) {
            w.F(c);
        }
        for (float c : light.specular) {
            w.F(c);
        }
        w.F(light.inner);
        w.F(light.outer);
        w.F(light.nearDistance);
        w.F(light.farDistance);
        // The mode is narrowed to one byte, so -2 goes out as 0xFE; the two sizes after it keep
        // all 32 bits.
        w.U8(static_cast<uint8_t>(light.shadowMode));
        w.U32(static_cast<uint32_t>(light.shadowWidth));
        w.U32(static_cast<uint32_t>(light.shadowHeight));
    }
    return w.Take();
}

// A world small enough to follow by hand, with the edge cases a reader must cope with: empty lists
// and names, a submesh without a mesh, one without a material and negative numbers. Lists refer to
// each other by position, so inserting an entry means renumbering what points past it.
TestWorld SampleWorld() {
    TestWorld world;
    // A 10 by 10 square on the ground cut into two triangles. The bounds, centre 5 and half extent
    // 5, cover 0 to 10 along x and z.
    world.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    world.corners = {0, 1, 2, 1, 3, 2};
    world.bounds = {{5, 0, 5}, {5, 1, 5}};
    world.firstNetwork = {{{0, 0, 0}, {1, 2}, true, true, 3},
                          {{100, 0, 0}, {2}, true, false, -4},
                          {{0, 0, 50}, {0}, false, true, 5}};
    world.secondNetwork = {{{1, 2, 3}, {1}}, {{4, 5, 6}, {0}}};
    // The links need not run both ways: the second node leads to the third, which leads nowhere.
    world.pathNodes = {{{1, 0, 1}, {1}}, {{2, 0, 2}, {0, 2}}, {{3, 0, 3}, {}}};
    world.connectionNodes = {{{0, 0, 0}, 5.0f, {1}}, {{0, 0, 9}, 7.5f, {0}}};
    world.routes = {{2, {0, 1, 0}}, {25, {}}};

    qzWorldRenderMesh mesh;
    mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}};
    mesh.vertexCount = 3;
    mesh.streams.push_back({0, 20, std::vector<uint8_t>(60)});
    for (size_t i = 0; i < 60; ++i) {
        // The product wraps at 256, so byte 37 holds 259 - 256 = 3. As 7 is odd, none of the 60
        // values repeats, and a byte read from the wrong place shows.
        mesh.streams[0].bytes[i] = static_cast<uint8_t>(i * 7);
    }
    mesh.streams.push_back({1, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    mesh.indices = {0, 1, 2, 2, 1, 0};
    world.meshes = {mesh};

    // The first path has a blank before it and a tab after it, which the writer keeps. The second
    // material has neither a technique nor properties.
    world.materials = {{"Road.QZS",
                        "Lit",
                        {{"Diffuse", 1, " Tex\\Road.QZT\t", {}},
                         {"Shine", 2, "", {1, 2, 3, 4, 5, 6, 7}},
                         {"Detail", 1, "Tex\\Grit.QZT", {}}}},
                       {"Plain.QZS", "", {}}};

    // The second submesh has material -1, and its indices 3 to 5 are the last three of the mesh's
    // six. The second group's only submesh names no mesh at all.
    world.groups = {{{{1, 2, 3}, {4, 5, 6}}, 77, {{0, 1, 0, 3, 0, 6}, {0, -1, 1, 2, 3, 3}}},
                    {{{0, 0, 0}, {1, 1, 1}}, 0, {{qzWorldSubmesh::kNoMesh, 0, 0, 0, 0, 0}}}};
    world.objects = {
        {"Bench", "ENTITY qzDecoration\nHP 5\n", {1, 2, 3}, {0, 0.6f, 0, 0.8f}, 0, 0, 2},
        {"Lamp", "", {4, 5, 6}, {}, 1, 1, 1}};
    world.markers = {{"SOUNDBirds", {0, 0, 0}, {3, 4, 0}}, {"Start", {1, 1, 1}, {2, 2, 2}}};
    world.orientedMarkers = {{"Camera", {7, 7, 7}, {}}};
    TestLight spot;
    spot.name = "Sun";
    spot.kind = 3;
    spot.position = {1, 20, 3};
    spot.orientation = {0, 0, 0.6f, 0.8f};
    spot.diffuse[0] = 0.5f;
    spot.specular[3] = 2.0f;
    spot.shadowMode = -2;
    // Width and height differ, so a reader that swaps them is noticed.
    spot.shadowWidth = 512;
    spot.shadowHeight = 1024;
    // Only the name and the kind are set, so this light goes out with the defaults in its other
    // fields.
    TestLight odd;
    odd.name = "Odd";
    odd.kind = 1;
    world.lights = {spot, odd};
    return world;
}
