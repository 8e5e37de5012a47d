#include "tools/demo_props.h"

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr qzVector3 kUp{0.0f, 1.0f, 0.0f};

// Colours as the vertex colour stores them (0xAARRGGBB).
constexpr uint32_t kCrateWood = 0xFFC08A3Eu;
constexpr uint32_t kCrateTop = 0xFFD8A659u;
constexpr uint32_t kBark = 0xFF6B4526u;
constexpr uint32_t kLeaves = 0xFF2E7D32u;
constexpr uint32_t kLeavesTop = 0xFF43A047u;
constexpr uint32_t kBrick = 0xFFB5523Bu;
constexpr uint32_t kRoof = 0xFF5D4037u;
constexpr uint32_t kBoost = 0xFF1E88E5u;
constexpr uint32_t kBoostTop = 0xFF90CAF9u;
constexpr uint32_t kArrow = 0xFFFFC107u;
constexpr uint32_t kBoard = 0xFFF5F5F5u;
constexpr uint32_t kBoardFace = 0xFFE53935u;
constexpr uint32_t kPost = 0xFF607D8Bu;

// A prop's triangles in its own frame, with their colours; all of them collide.
struct Shape {
    struct Vertex {
        qzVector3 position;
        qzVector3 normal;
        uint32_t colour;
    };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<std::array<qzVector3, 3>> collision;

    void Triangle(qzVector3 a, qzVector3 b, qzVector3 c, uint32_t colour, const qzVector3& facing) {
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
        collision.push_back({a, b, c});
    }
    void Box(const qzVector3& n, const qzVector3& x, uint32_t colour, uint32_t top) {
        const qzVector3 centre = (n + x) * 0.5f;
        auto face = [&](qzVector3 a, qzVector3 b, qzVector3 c, qzVector3 d, uint32_t col) {
            const qzVector3 mid = (a + b + c + d) * 0.25f;
            Triangle(a, b, c, col, mid - centre);
            Triangle(a, c, d, col, mid - centre);
        };
        face({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, n.y, x.z}, {n.x, n.y, x.z}, colour);
        face({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, colour);
        face({n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, colour);
        face({n.x, n.y, n.z}, {n.x, n.y, x.z}, {n.x, x.y, x.z}, {n.x, x.y, n.z}, colour);
        face({x.x, n.y, n.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {x.x, x.y, n.z}, colour);
        face({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, top);
    }
    // An upright cone of `sides` faces round the base point.
    void Cone(const qzVector3& base, float radius, float height, int sides, uint32_t colour) {
        const qzVector3 tip = base + qzVector3{0.0f, height, 0.0f};
        for (int i = 0; i < sides; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
            const qzVector3 r0{radius * std::cos(a0), 0.0f, radius * std::sin(a0)};
            const qzVector3 r1{radius * std::cos(a1), 0.0f, radius * std::sin(a1)};
            Triangle(base + r0, base + r1, tip, colour, (r0 + r1) * 0.5f + kUp * radius);
            Triangle(base, base + r1, base + r0, colour, -kUp);
        }
    }
};

class PropWriter {
public:
    PropWriter(TestWorld& world, uint32_t material) : world_(world), material_(material) {}

    uint32_t Group(const Shape& shape) {
        qzWorldRenderMesh mesh;
        mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}};
        mesh.vertexCount = static_cast<uint32_t>(shape.vertices.size());
        qzWorldVertexStream stream;
        stream.stride = 28;
        stream.bytes.resize(shape.vertices.size() * 28);
        std::vector<qzVector3> points;
        for (size_t i = 0; i < shape.vertices.size(); ++i) {
            const Shape::Vertex& v = shape.vertices[i];
            const float floats[6] = {v.position.x, v.position.y, v.position.z,
                                     v.normal.x,   v.normal.y,   v.normal.z};
            std::memcpy(&stream.bytes[i * 28], floats, sizeof(floats));
            for (int b = 0; b < 4; ++b) {
                stream.bytes[i * 28 + 24 + b] = static_cast<uint8_t>(v.colour >> (8 * b));
            }
            points.push_back(v.position);
        }
        mesh.streams.push_back(std::move(stream));
        mesh.indices = shape.indices;
        world_.meshes.push_back(std::move(mesh));

        qzWorldMeshGroup group;
        group.bounds = BoxFromPointRange(points, 0, static_cast<int>(points.size()));
        qzWorldSubmesh submesh;
        submesh.renderMesh = static_cast<uint32_t>(world_.meshes.size() - 1);
        submesh.material = static_cast<int32_t>(material_);
        submesh.vertexCount = static_cast<uint32_t>(shape.vertices.size());
        submesh.indexCount = static_cast<uint32_t>(shape.indices.size());
        group.submeshes.push_back(submesh);
        world_.groups.push_back(std::move(group));
        return static_cast<uint32_t>(world_.groups.size() - 1);
    }

    void Place(const std::string& name, const std::string& properties, uint32_t group,
               const Shape& shape, const qzVector3& position, const qzQuaternion& orientation) {
        const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
        TestPlacedObject object;
        object.name = name;
        object.properties = properties;
        object.position = position;
        object.orientation = orientation;
        object.meshGroup = group;
        object.firstSlot = static_cast<uint32_t>(world_.corners.size() / 3);
        object.slotCount = static_cast<uint32_t>(shape.collision.size());
        for (const std::array<qzVector3, 3>& triangle : shape.collision) {
            for (const qzVector3& corner : triangle) {
                world_.corners.push_back(static_cast<uint32_t>(world_.vertices.size()));
                world_.vertices.push_back(MatrixTransformPoint(placement, corner, 1.0f));
            }
        }
        world_.objects.push_back(std::move(object));
    }

private:
    TestWorld& world_;
    uint32_t material_;
};

// The heading that turns a prop's +z towards the direction.
qzQuaternion Facing(const qzVector3& direction) {
    return QuaternionFromAxisAngle(kUp, std::atan2(direction.x, direction.z));
}

}  // namespace

void AddDemoProps(TestWorld& world, uint32_t material,
                  qzVector3 (*at)(float distance, float across, float height),
                  float roadHalfWidth) {
    PropWriter writer(world, material);

    // Six crates in a row on the inside half of the road, 60 units apart: a car's ram breaks
    // each (a few contacts at speed), and the block tumbles off.
    Shape crate;
    crate.Box({-15.0f, 0.0f, -15.0f}, {15.0f, 30.0f, 15.0f}, kCrateWood, kCrateTop);
    const uint32_t crateGroup = writer.Group(crate);
    for (int i = 0; i < 6; ++i) {
        const qzVector3 p =
            at(9700.0f + 60.0f * static_cast<float>(i), 0.55f * roadHalfWidth, 0.0f);
        writer.Place("Crate" + std::to_string(i),
                     "ENTITY qzDamageObject\nHP 0.1\nMass 40\nFriction 2\n", crateGroup, crate, p,
                     {});
    }

    // A tree beside the road after the crates.
    Shape tree;
    tree.Box({-6.0f, 0.0f, -6.0f}, {6.0f, 60.0f, 6.0f}, kBark, kBark);
    tree.Cone({0.0f, 40.0f, 0.0f}, 45.0f, 110.0f, 8, kLeaves);
    tree.Cone({0.0f, 90.0f, 0.0f}, 32.0f, 70.0f, 8, kLeavesTop);
    writer.Place("Tree0", "ENTITY qzTree\nHP 1\n", writer.Group(tree), tree,
                 at(10250.0f, roadHalfWidth + 120.0f, -1.0f), {});

    // A small brick house on the inside of the straight: a building that can be knocked down.
    Shape house;
    house.Box({-60.0f, 0.0f, -45.0f}, {60.0f, 70.0f, 45.0f}, kBrick, kBrick);
    house.Box({-66.0f, 70.0f, -50.0f}, {66.0f, 84.0f, 50.0f}, kRoof, kRoof);
    const qzVector3 housePlace = at(10600.0f, roadHalfWidth + 200.0f, -1.0f);
    writer.Place("House0", "HP 5\nDMG House*.QZM\n", writer.Group(house), house, housePlace, {});

    // A boost pickup spinning over the middle of the road.
    Shape pickup;
    pickup.Box({-10.0f, 6.0f, -10.0f}, {10.0f, 26.0f, 10.0f}, kBoost, kBoostTop);
    writer.Place("Boost0",
                 "ENTITY qzBonus\nType 0\nAmount 50\nAxis 0\nRotationSpeed 2\nRespawnTime 10\n",
                 writer.Group(pickup), pickup, at(9450.0f, 0.0f, 0.0f), {});

    // Two chevrons on the outside of the first bend, facing the cars.
    Shape arrow;
    arrow.Box({-3.0f, 0.0f, -2.0f}, {3.0f, 50.0f, 2.0f}, kPost, kPost);
    arrow.Box({-40.0f, 50.0f, -2.0f}, {40.0f, 80.0f, 2.0f}, kArrow, kArrow);
    const uint32_t arrowGroup = writer.Group(arrow);
    for (int i = 0; i < 2; ++i) {
        const float distance = 12000.0f + 300.0f * static_cast<float>(i);
        const qzVector3 p = at(distance, -(roadHalfWidth + 90.0f), -1.0f);
        const qzVector3 back = at(distance - 100.0f, -(roadHalfWidth + 90.0f), -1.0f);
        writer.Place("Arrow" + std::to_string(i), "ENTITY qzTrackArrow\n", arrowGroup, arrow, p,
                     Facing(back - p));
    }

    // An advertising board on posts facing the straight, on the outside before the crates.
    Shape board;
    board.Box({-70.0f, 0.0f, -3.0f}, {-64.0f, 40.0f, 3.0f}, kPost, kPost);
    board.Box({64.0f, 0.0f, -3.0f}, {70.0f, 40.0f, 3.0f}, kPost, kPost);
    board.Box({-90.0f, 40.0f, -3.0f}, {90.0f, 100.0f, 3.0f}, kBoard, kBoard);
    board.Box({-84.0f, 46.0f, -4.0f}, {84.0f, 94.0f, 4.0f}, kBoardFace, kBoardFace);
    const qzVector3 boardPlace = at(9300.0f, -(roadHalfWidth + 100.0f), -1.0f);
    const qzVector3 boardLook = at(9300.0f, 0.0f, -1.0f);
    writer.Place("AdBoard0", "ENTITY qzFenuObject\nAdID 1\nDefault Textures\\Ad*.png\n",
                 writer.Group(board), board, boardPlace, Facing(boardLook - boardPlace));
}
