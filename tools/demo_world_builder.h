// The demo worlds' builder: placed objects made of coloured triangles in their own frame, each
// with its own render mesh, mesh group and run of collision triangles in the world file
// (tools/world_file_writer.h). The track builder (demo_worlds.cpp) and its props
// (demo_props.cpp) share it.
//
//     WorldBuilder builder;
//     Piece crate;
//     crate.Box({-15, 0, -15}, {15, 30, 15}, 0xFFC08A3Eu, true, 0xFFD8A659u);
//     builder.Add("Crate", "ENTITY qzDamageObject\nHP 1\n", crate, builder.Material("Props"));
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "tools/world_file_writer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace demo_world {

constexpr float kPi = 3.14159265358979f;
constexpr qzVector3 kUp{0.0f, 1.0f, 0.0f};

struct Vertex {
    qzVector3 position;
    qzVector3 normal;
    uint32_t colour = 0;
    float u = 0.0f;  // written only for a textured piece
    float v = 0.0f;
};

// One placed object under construction: its render triangles in its own frame, and which of
// them also collide.
class Piece {
public:
    // A triangle whose front faces `facing` (its corners are swapped when they wind the other
    // way).
    void Triangle(qzVector3 a, qzVector3 b, qzVector3 c, uint32_t colour, bool collide,
                  const qzVector3& facing) {
        qzVector3 normal = Vector3Cross(b - a, c - a);
        if (Vector3Dot(normal, facing) < 0.0f) {
            std::swap(b, c);
            normal = -normal;
        }
        if (Vector3LengthSquared(normal) > 0.0f) {
            Vector3Normalize(normal);
        }
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        for (const qzVector3& p : {a, b, c}) {
            vertices.push_back({p, normal, colour});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2});
        if (collide) {
            collision.push_back({a, b, c});
        }
    }
    // Corners in order round the quad.
    void Quad(const qzVector3& a, const qzVector3& b, const qzVector3& c, const qzVector3& d,
              uint32_t colour, bool collide, const qzVector3& facing) {
        Triangle(a, b, c, colour, collide, facing);
        Triangle(a, c, d, colour, collide, facing);
    }
    // A quad that shows a whole picture, its top edge from `a` to `b` (then `c`, `d` round the
    // edge): the piece gets texture coordinates.
    void PictureQuad(const qzVector3& a, const qzVector3& b, const qzVector3& c, const qzVector3& d,
                     uint32_t colour, const qzVector3& facing) {
        textured = true;
        const size_t first = vertices.size();
        const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        const qzVector3 points[4] = {a, b, c, d};
        // Each triangle may swap its last two corners to face `facing`: match by position.
        Quad(a, b, c, d, colour, false, facing);
        for (size_t i = first; i < vertices.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                if (vertices[i].position == points[k]) {
                    vertices[i].u = corners[k][0];
                    vertices[i].v = corners[k][1];
                }
            }
        }
    }
    // An axis-aligned box on the ground plane of the piece's frame: `minimum` its lowest corner.
    void Box(const qzVector3& minimum, const qzVector3& maximum, uint32_t colour, bool collide,
             uint32_t topColour) {
        const qzVector3& n = minimum;
        const qzVector3& x = maximum;
        const qzVector3 centre = (n + x) * 0.5f;
        auto face = [&](qzVector3 a, qzVector3 b, qzVector3 c, qzVector3 d, uint32_t col) {
            const qzVector3 mid = (a + b + c + d) * 0.25f;
            Quad(a, b, c, d, col, collide, mid - centre);
        };
        face({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, colour);
        face({n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, colour);
        face({n.x, n.y, n.z}, {n.x, n.y, x.z}, {n.x, x.y, x.z}, {n.x, x.y, n.z}, colour);
        face({x.x, n.y, n.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {x.x, x.y, n.z}, colour);
        face({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, topColour);
    }
    // An upright prism of `sides` faces round the point, with a top.
    void Prism(const qzVector3& base, float radius, float height, int sides, uint32_t colour,
               uint32_t topColour) {
        const qzVector3 top = base + qzVector3{0.0f, height, 0.0f};
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
            const qzVector3 r0{radius * std::cos(a0), 0.0f, radius * std::sin(a0)};
            const qzVector3 r1{radius * std::cos(a1), 0.0f, radius * std::sin(a1)};
            Quad(base + r0, base + r1, top + r1, top + r0, colour, true, (r0 + r1) * 0.5f);
            Triangle(top, top + r0, top + r1, topColour, true, kUp);
        }
    }

    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<std::array<qzVector3, 3>> collision;
    bool textured = false;  // its vertices carry texture coordinates
};

class WorldBuilder {
public:
    // One material a surface kind (the name only says which), all on the track effect.
    uint32_t Material(const std::string&) {
        TestMaterial material;
        material.effect = "World\\Track.QZS";
        material.technique = "Default";
        world.materials.push_back(material);
        return static_cast<uint32_t>(world.materials.size() - 1);
    }

    // A material of another effect and style (water, mirrors).
    uint32_t Material(const std::string& effect, const std::string& technique) {
        TestMaterial material;
        material.effect = effect;
        material.technique = technique;
        world.materials.push_back(material);
        return static_cast<uint32_t>(world.materials.size() - 1);
    }

    // A render mesh and mesh group for the piece; returns the group.
    uint32_t Group(const Piece& piece, uint32_t material) {
        qzWorldRenderMesh mesh;
        mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}};
        const uint32_t stride = piece.textured ? 36 : 28;
        if (piece.textured) {
            mesh.elements.push_back({0, 28, 1, 0, 5, 0});  // two floats of texture coordinates
        }
        mesh.vertexCount = static_cast<uint32_t>(piece.vertices.size());
        qzWorldVertexStream stream;
        stream.stride = stride;
        stream.bytes.resize(piece.vertices.size() * stride);
        std::vector<qzVector3> points;
        for (size_t i = 0; i < piece.vertices.size(); ++i) {
            const Vertex& v = piece.vertices[i];
            uint8_t* record = &stream.bytes[i * stride];
            const float floats[6] = {v.position.x, v.position.y, v.position.z,
                                     v.normal.x,   v.normal.y,   v.normal.z};
            std::memcpy(record, floats, sizeof(floats));
            for (int b = 0; b < 4; ++b) {
                record[24 + b] = static_cast<uint8_t>(v.colour >> (8 * b));
            }
            if (piece.textured) {
                const float uv[2] = {v.u, v.v};
                std::memcpy(record + 28, uv, sizeof(uv));
            }
            points.push_back(v.position);
        }
        mesh.streams.push_back(std::move(stream));
        mesh.indices = piece.indices;
        world.meshes.push_back(std::move(mesh));

        qzWorldMeshGroup group;
        group.bounds = BoxFromPointRange(points, 0, static_cast<int>(points.size()));
        qzWorldSubmesh submesh;
        submesh.renderMesh = static_cast<uint32_t>(world.meshes.size() - 1);
        submesh.material = static_cast<int32_t>(material);
        submesh.vertexCount = static_cast<uint32_t>(piece.vertices.size());
        submesh.indexCount = static_cast<uint32_t>(piece.indices.size());
        group.submeshes.push_back(submesh);
        world.groups.push_back(std::move(group));
        return static_cast<uint32_t>(world.groups.size() - 1);
    }

    // Places the group; the piece's colliding triangles join the collision mesh in world space.
    void Place(const std::string& name, const std::string& properties, uint32_t group,
               const Piece& piece, const qzVector3& position, const qzQuaternion& orientation) {
        const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
        TestPlacedObject object;
        object.name = name;
        object.properties = properties;
        object.position = position;
        object.orientation = orientation;
        object.meshGroup = group;
        object.firstSlot = static_cast<uint32_t>(world.corners.size() / 3);
        object.slotCount = static_cast<uint32_t>(piece.collision.size());
        for (const std::array<qzVector3, 3>& triangle : piece.collision) {
            for (const qzVector3& corner : triangle) {
                world.corners.push_back(static_cast<uint32_t>(world.vertices.size()));
                world.vertices.push_back(MatrixTransformPoint(placement, corner, 1.0f));
            }
        }
        world.objects.push_back(std::move(object));
    }

    void Add(const std::string& name, const std::string& properties, const Piece& piece,
             uint32_t material, const qzVector3& position = {},
             const qzQuaternion& orientation = {}) {
        Place(name, properties, Group(piece, material), piece, position, orientation);
    }

    TestWorld world;
};

}  // namespace demo_world
