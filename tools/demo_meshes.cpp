#include "tools/demo_meshes.h"

#include "foundation/math/vector3.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends flat-shaded triangles to one vertex group and one batch after another. Each
// triangle is turned so that it winds clockwise seen from the side its normal points to.
class ModelBuilder {
public:
    explicit ModelBuilder(const char16_t* path) : model_(path) {
        qzModelVertexGroup group;
        group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                          {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                          {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
        group.streams.resize(1);
        model_.vertexGroups.push_back(std::move(group));
    }

    uint32_t Material(const char16_t* effect = kDemoMeshEffect) {
        qzModelMaterial material;
        material.effectName = effect;
        model_.materials.push_back(std::move(material));
        return static_cast<uint32_t>(model_.materials.size() - 1);
    }

    // Starts a part; the batches that follow belong to it.
    void Part(const char16_t* properties) {
        qzModelPart part;
        part.properties = properties;
        model_.parts.push_back(std::move(part));
    }

    // Starts a batch of the current part drawn with the material.
    void Batch(uint32_t material) {
        qzModelBatch batch;
        batch.material = material;
        batch.indexStart = static_cast<uint32_t>(Group().indices.size());
        batch.vertexStart = Group().VertexCount();
        model_.parts.back().batches.push_back(batch);
    }

    void Triangle(qzVector3 a, qzVector3 b, qzVector3 c, const qzVector3& outward,
                  const float uv[6]) {
        const qzVector3 turn = Vector3Cross(Vector3Subtract(b, a), Vector3Subtract(c, a));
        float coords[6] = {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]};
        if (Vector3Dot(turn, outward) < 0.0f) {
            std::swap(b, c);
            std::swap(coords[2], coords[4]);
            std::swap(coords[3], coords[5]);
        }
        const qzVector3 normal = Vector3Normalized(outward);
        const qzVector3 corners[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            Group().indices.push_back(Group().VertexCount());
            Group().streams[0].vertices.push_back(
                {{corners[i].x, corners[i].y, corners[i].z, normal.x, normal.y, normal.z,
                  coords[2 * i], coords[2 * i + 1]}});
        }
        qzModelBatch& batch = model_.parts.back().batches.back();
        batch.indexCount += 3;
        batch.vertexCount += 3;
    }

    // A quad of corners in order around its edge.
    void Quad(const qzVector3& a, const qzVector3& b, const qzVector3& c, const qzVector3& d,
              const qzVector3& outward, float uScale = 1.0f, float vScale = 1.0f) {
        const float first[6] = {0, 0, uScale, 0, uScale, vScale};
        const float second[6] = {0, 0, uScale, vScale, 0, vScale};
        Triangle(a, b, c, outward, first);
        Triangle(a, c, d, outward, second);
    }

    // The six faces of an axis-aligned box, facing out, or in towards its centre.
    void Box(const qzVector3& low, const qzVector3& high, bool inward = false) {
        const float x[2] = {low.x, high.x};
        const float y[2] = {low.y, high.y};
        const float z[2] = {low.z, high.z};
        for (int side = 0; side < 2; ++side) {
            const float sign = (side ? 1.0f : -1.0f) * (inward ? -1.0f : 1.0f);
            Quad({x[side], y[0], z[0]}, {x[side], y[1], z[0]}, {x[side], y[1], z[1]},
                 {x[side], y[0], z[1]}, {sign, 0, 0});
            Quad({x[0], y[side], z[0]}, {x[1], y[side], z[0]}, {x[1], y[side], z[1]},
                 {x[0], y[side], z[1]}, {0, sign, 0});
            Quad({x[0], y[0], z[side]}, {x[1], y[0], z[side]}, {x[1], y[1], z[side]},
                 {x[0], y[1], z[side]}, {0, 0, sign});
        }
    }

    void Node(const char16_t* name, uint32_t part, const qzVector3& position) {
        qzModelNode node;
        node.name = name;
        node.part = static_cast<int32_t>(part);
        node.position = position;
        model_.nodes.push_back(std::move(node));
    }

    // Welds the equal corners and hands the model over.
    qzModelFile Finish() {
        model_.MergeVertexGroups();
        return std::move(model_);
    }

private:
    qzModelVertexGroup& Group() { return model_.vertexGroups[0]; }

    qzModelFile model_;
};

// A wheel around the X axis through the origin: tread and two flat sides.
void Wheel(ModelBuilder& builder, float radius, float width, int segments) {
    const float half = width / 2;
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments;
        const float a1 = 2 * kPi * (i + 1) / segments;
        const float y0 = radius * std::cos(a0), z0 = radius * std::sin(a0);
        const float y1 = radius * std::cos(a1), z1 = radius * std::sin(a1);
        const float middle = (a0 + a1) / 2;
        builder.Quad({-half, y0, z0}, {half, y0, z0}, {half, y1, z1}, {-half, y1, z1},
                     {0, std::cos(middle), std::sin(middle)});
        const float uv[6] = {0.5f,
                             0.5f,
                             0.5f + 0.5f * std::cos(a0),
                             0.5f + 0.5f * std::sin(a0),
                             0.5f + 0.5f * std::cos(a1),
                             0.5f + 0.5f * std::sin(a1)};
        for (float side : {-half, half}) {
            builder.Triangle({side, 0, 0}, {side, y0, z0}, {side, y1, z1}, {side, 0, 0}, uv);
        }
    }
}

}  // namespace

qzModelFile MakeDemoCar() {
    ModelBuilder builder(u"Meshes\\Car.QZM");
    const uint32_t paint = builder.Material();
    const uint32_t glass = builder.Material();
    const uint32_t tyre = builder.Material();

    builder.Part(u"");
    builder.Batch(paint);
    builder.Box({-0.9f, 0.3f, -2.1f}, {0.9f, 1.0f, 2.1f});
    builder.Batch(glass);
    builder.Box({-0.8f, 1.0f, -1.1f}, {0.8f, 1.6f, 0.9f});

    builder.Part(u"");
    builder.Batch(tyre);
    Wheel(builder, 0.35f, 0.25f, 16);

    builder.Node(u"Body", 0, {0, 0, 0});
    const float track = 0.76f;  // the wheels sit under the body
    const float axle = 1.35f;
    builder.Node(u"Wheel_FL", 1, {-track, 0.35f, axle});
    builder.Node(u"Wheel_FR", 1, {track, 0.35f, axle});
    builder.Node(u"Wheel_RL", 1, {-track, 0.35f, -axle});
    builder.Node(u"Wheel_RR", 1, {track, 0.35f, -axle});
    return builder.Finish();
}

qzModelFile MakeDemoGround() {
    ModelBuilder builder(u"Meshes\\Ground.QZM");
    const uint32_t grass = builder.Material();
    builder.Part(u"");
    builder.Batch(grass);
    // Four by four cells, so that lights and fog have vertices to work with.
    const int cells = 4;
    const float size = 20.0f;
    const float step = size / cells;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float x0 = -size / 2 + i * step, z0 = -size / 2 + j * step;
            builder.Quad({x0, 0, z0}, {x0 + step, 0, z0}, {x0 + step, 0, z0 + step},
                         {x0, 0, z0 + step}, {0, 1, 0});
        }
    }
    builder.Node(u"Ground", 0, {0, 0, 0});
    return builder.Finish();
}

qzModelFile MakeDemoProp() {
    ModelBuilder builder(u"Meshes\\Prop.QZM");
    const uint32_t rubber = builder.Material();
    const uint32_t orange = builder.Material();
    builder.Part(u"");
    builder.Batch(rubber);
    builder.Box({-0.25f, 0.0f, -0.25f}, {0.25f, 0.05f, 0.25f});
    builder.Batch(orange);
    const int segments = 12;
    const float radius = 0.2f;
    const float base = 0.05f;
    const float top = 0.7f;
    const float slope = radius / (top - base);
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments;
        const float a1 = 2 * kPi * (i + 1) / segments;
        const float middle = (a0 + a1) / 2;
        const float uv[6] = {0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        builder.Triangle({0, top, 0}, {radius * std::cos(a0), base, radius * std::sin(a0)},
                         {radius * std::cos(a1), base, radius * std::sin(a1)},
                         {std::cos(middle), slope, std::sin(middle)}, uv);
    }
    builder.Node(u"Prop", 0, {0, 0, 0});
    return builder.Finish();
}

qzModelFile MakeDemoSky() {
    ModelBuilder builder(u"Meshes\\Sky.QZM");
    const uint32_t sky = builder.Material(kDemoSkyEffect);
    builder.Part(u"");
    builder.Batch(sky);
    // Far enough out that a camera at the origin with a near plane of 1 sees every corner.
    const float half = 50.0f;
    builder.Box({-half, -half, -half}, {half, half, half}, true);
    builder.Node(u"Sky", 0, {0, 0, 0});
    return builder.Finish();
}

qzModelFile MakeDemoSkyDome() {
    ModelBuilder builder(u"Models\\Sky.QZM");
    const uint32_t sky = builder.Material(kDemoSkyDomeEffect);
    builder.Part(u"");
    builder.Batch(sky);
    // A sphere seen from inside, a little inside the radius the sky scales to 0.8 of the far
    // distance, so that it never reaches the far plane.
    const float radius = 25000.0f;
    const int segments = 24;
    const int rings = 12;
    auto point = [&](int ring, int segment) {
        const float polar = kPi * static_cast<float>(ring) / static_cast<float>(rings);
        const float around = 2 * kPi * static_cast<float>(segment) / static_cast<float>(segments);
        return qzVector3{radius * std::sin(polar) * std::cos(around), radius * std::cos(polar),
                         radius * std::sin(polar) * std::sin(around)};
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const qzVector3 a = point(ring, segment);
            const qzVector3 b = point(ring, segment + 1);
            const qzVector3 c = point(ring + 1, segment + 1);
            const qzVector3 d = point(ring + 1, segment);
            const qzVector3 inward = Vector3Scale(a + b + c + d, -1.0f);
            const float uv[6] = {0, 0, 0, 0, 0, 0};
            if (ring > 0) {
                builder.Triangle(a, b, c, inward, uv);
            }
            if (ring + 1 < rings) {
                builder.Triangle(a, c, d, inward, uv);
            }
        }
    }
    builder.Node(u"Sky", 0, {0, 0, 0});
    return builder.Finish();
}

// The performance test's scene, seen by a camera at the origin looking along -Z: a street of
// blocks on a floor (PerfTest.QZM) and a row of pillars nearer by (PerfTest2.QZM), enough
// surfaces for the lighting renderer to fill and light the whole picture.
qzModelFile MakePerfTestStreet() {
    ModelBuilder builder(u"Models\\PerfTest.QZM");
    const uint32_t surface = builder.Material(kPerfTestEffect);
    builder.Part(u"");
    builder.Batch(surface);
    builder.Box({-1500, -160, -4000}, {1500, -150, 0});
    for (int i = 0; i < 8; ++i) {
        const float z = -400.0f - 450.0f * static_cast<float>(i);
        const float height = 150.0f + 90.0f * static_cast<float>(i % 3);
        builder.Box({-700, -150, z - 300}, {-350, height, z});
        builder.Box({350, -150, z - 250}, {700, height + 60.0f, z});
    }
    builder.Node(u"Street", 0, {0, 0, 0});
    return builder.Finish();
}

qzModelFile MakePerfTestPillars() {
    ModelBuilder builder(u"Models\\PerfTest2.QZM");
    const uint32_t surface = builder.Material(kPerfTestEffect);
    builder.Part(u"");
    builder.Batch(surface);
    for (int i = 0; i < 6; ++i) {
        const float z = -300.0f - 300.0f * static_cast<float>(i);
        builder.Box({-120, -150, z - 40}, {-80, 60, z});
        builder.Box({80, -150, z - 40}, {120, 60, z});
    }
    builder.Node(u"Pillars", 0, {0, 0, 0});
    return builder.Finish();
}

// The lens flare's test model: a box of 60 units round the sun's point (a few pixels at the
// sun's distance), drawn only to count the pixels that pass the depth test.
qzModelFile MakeLensflareTestModel() {
    ModelBuilder builder(u"Models\\LensflareTest.qzm");
    const uint32_t surface = builder.Material(kLensflareTestEffect);
    builder.Part(u"");
    builder.Batch(surface);
    builder.Box({-30, -30, -30}, {30, 30, 30});
    builder.Node(u"Sun", 0, {0, 0, 0});
    return builder.Finish();
}

// The HUD link's arrow: a round shaft and a cone 500 units long in all, pointing along -Z, so
// that it reads as an arrow from any side. It is drawn without a depth test (it stands in a
// camera of its own over the scene), so the pieces come in the order that leaves the nearer
// ones on top for a view from the side or from in front: the shaft, the cone's base, the cone.
qzModelFile MakeArrowModel() {
    ModelBuilder builder(u"Models\\Arrow.QZM");
    const uint32_t surface = builder.Material(kArrowEffect);
    builder.Part(u"");
    builder.Batch(surface);
    const int segments = 16;
    const float shaftRadius = 45.0f;
    const float headRadius = 120.0f;
    const float back = 250.0f;
    const float neck = -40.0f;
    const float tip = -250.0f;
    const float uv[6] = {0, 0, 0, 0, 0, 0};
    auto ring = [&](int i, float radius, float z) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        return qzVector3{radius * std::cos(a), radius * std::sin(a), z};
    };
    for (int i = 0; i < segments; ++i) {
        const qzVector3 a = ring(i, shaftRadius, back);
        const qzVector3 b = ring(i + 1, shaftRadius, back);
        const qzVector3 c = ring(i + 1, shaftRadius, neck);
        const qzVector3 d = ring(i, shaftRadius, neck);
        builder.Quad(a, b, c, d, {a.x + b.x, a.y + b.y, 0.0f});
        builder.Triangle({0, 0, back}, a, b, {0, 0, 1}, uv);
    }
    for (int i = 0; i < segments; ++i) {
        builder.Triangle({0, 0, neck}, ring(i, headRadius, neck), ring(i + 1, headRadius, neck),
                         {0, 0, 1}, uv);
    }
    const float slope = headRadius / (neck - tip);
    for (int i = 0; i < segments; ++i) {
        const qzVector3 a = ring(i, headRadius, neck);
        const qzVector3 b = ring(i + 1, headRadius, neck);
        const qzVector3 side{a.x + b.x, a.y + b.y, 0.0f};
        builder.Triangle({0, 0, tip}, a, b,
                         Vector3Add(Vector3Normalized(side), {0.0f, 0.0f, -slope}), uv);
    }
    builder.Node(u"Arrow", 0, {0, 0, 0});
    return builder.Finish();
}

bool WriteDemoMeshes(std::string& failed) {
    struct Mesh {
        const char16_t* name;
        qzModelFile (*make)();
    };
    for (const Mesh& mesh :
         {Mesh{u"Meshes\\Car.QZM", MakeDemoCar}, Mesh{u"Meshes\\Ground.QZM", MakeDemoGround},
          Mesh{u"Meshes\\Prop.QZM", MakeDemoProp}, Mesh{u"Meshes\\Sky.QZM", MakeDemoSky},
          Mesh{u"Models\\Sky.QZM", MakeDemoSkyDome},
          Mesh{u"Models\\LensflareTest.qzm", MakeLensflareTestModel},
          Mesh{u"Models\\Arrow.QZM", MakeArrowModel},
          Mesh{u"Models\\PerfTest.QZM", MakePerfTestStreet},
          Mesh{u"Models\\PerfTest2.QZM", MakePerfTestPillars}}) {
        if (!mesh.make().WriteFile(mesh.name)) {
            failed = qzSharedString(mesh.name).NewNarrow().get();
            return false;
        }
    }
    return true;
}
