/*
 * Checks the collision shapes through their public calls, against the fresh world that the fixture
 * builds for each test. The early tests follow one shape through resizing, wrapping at an offset
 * from its body, sharing mesh data and destruction by the world. The later ones feed unusable
 * sizes and broken meshes, where a log capture counts the refusals, and then run a table of shape
 * pairs through CollideWith in both directions. Expected values are worked out by hand from the
 * sizes and positions, so changing one usually means recalculating the others.
 */
#include "model/physics/tri_mesh.h"
#include "physics_fixture.h"
#include "tests/log_capture.h"

#include <cmath>
#include <limits>

namespace {

using GeometryTest = PhysicsTest;

void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(GeometryTest, BoxKeepsItsHalfExtentsAndCorners) {
    qzBoxGeometry box({1.0f, 2.0f, 3.0f});
    ExpectNear(box.GetHalfExtents(), {1.0f, 2.0f, 3.0f});
    box.SetHalfExtents({1.0f, 1.0f, 1.0f});
    qzVector3 corners[8];
    int32_t edges[24];
    box.GetCorners(corners, edges);
    ExpectNear(corners[0], {-1.0f, -1.0f, -1.0f});
    ExpectNear(corners[6], {1.0f, 1.0f, 1.0f});
    // Corners 0 and 1 differ only in x, while 0 and 6 are diagonally opposite, which is why their
    // midpoint serves as the centre further down.
    ExpectNear(corners[1], {1.0f, -1.0f, -1.0f});
    // The 24 entries are 12 edges of two corner indices each: the first pair joins corners 0 and
    // 1, the last joins 7 and 4.
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[1], 1);
    EXPECT_EQ(edges[22], 7);
    EXPECT_EQ(edges[23], 4);

    // A wrapped box reports its corners around the inner position, turned with its transform.
    box.SetOffset({0.0f, 0.0f, 2.0f});
    box.SetQuaternion(QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f / 2.0f));
    box.SetPosition({10.0f, 0.0f, 0.0f});
    box.GetCorners(corners, edges);
    // A quarter turn about y carries the offset (0, 0, 2) to (2, 0, 0), and adding the position
    // (10, 0, 0) gives 12 on x. The tolerance is looser because the rounded angle and the rotation
    // add float error.
    qzVector3 centre = Vector3Scale(corners[0] + corners[6], 0.5f);
    ExpectNear(centre, {12.0f, 0.0f, 0.0f}, 1e-4f);
}

TEST_F(GeometryTest, OffsetQuaternionIsIdentityUntilWrapped) {
    qzSphereGeometry sphere(1.0f);
    // Starts with values far from identity, so a getter that wrote nothing would fail the first
    // check.
    qzQuaternion q{1.0f, 2.0f, 3.0f, 4.0f};
    sphere.GetOffsetQuaternion(q);
    EXPECT_EQ(q, qzQuaternion());
    sphere.SetOffset({0.0f, 1.0f, 0.0f});
    sphere.GetOffsetQuaternion(q);
    EXPECT_EQ(q, qzQuaternion());
}

TEST_F(GeometryTest, WrappingKeepsBodyBitsAndSpace) {
    // Declared before the sphere, so the sphere is destroyed first, while the body it is attached
    // to still exists.
    qzBody body(world.get());
    qzSphereGeometry sphere(0.5f);
    sphere.SetCategoryBits(0x4);
    sphere.SetCollideBits(0x2);
    body.SetGeometry(&sphere);
    sphere.AddToWorld(world.get());

    // Body, bits and space are all set before this call, so the checks below show that wrapping
    // carries them over.
    sphere.SetOffset({0.0f, 2.0f, 0.0f});
    EXPECT_TRUE(sphere.flags & qzGeometry::Wrapped);
    EXPECT_EQ(sphere.GetBody(), &body);
    EXPECT_EQ(sphere.GetCategoryBits(), 0x4u);
    EXPECT_EQ(sphere.GetCollideBits(), 0x2u);
    EXPECT_TRUE(world->IsInSpace(&sphere));

    // The shape sits at its offset from the body: it meets a box there and not at the body.
    qzBoxGeometry high({0.5f, 0.5f, 0.5f});
    high.SetPosition({0.0f, 2.5f, 0.0f});
    qzBoxGeometry low({0.5f, 0.5f, 0.5f});
    low.SetPosition({0.0f, -0.6f, 0.0f});
    // With the body at the origin the sphere spans y 1.5 to 2.5. The high box starts at 2.0 and
    // overlaps it; the low box spans -1.1 to -0.1 and would be hit only if the offset were
    // ignored.
    EXPECT_TRUE(sphere.CollideWith(&high));
    EXPECT_FALSE(sphere.CollideWith(&low));
    // Moving the body down by 2 brings the sphere's centre to y 0, so it now reaches down to -0.5
    // and into the low box.
    body.SetPosition({0.0f, -2.0f, 0.0f});
    EXPECT_TRUE(sphere.CollideWith(&low));
}

TEST_F(GeometryTest, SharedTriangleDataLivesWhileAnyMeshUsesIt) {
    auto* first = new qzTriMeshGeometry(nullptr);
    qzTriMeshData* data = first->GetData();
    EXPECT_EQ(data->GetUseCount(), 1);
    auto* second = new qzTriMeshGeometry(data);
    EXPECT_EQ(data->GetUseCount(), 2);
    first->GetVertices() = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    first->GetIndices() = {{0, 2, 1}};
    EXPECT_TRUE(first->Build());
    delete first;
    EXPECT_EQ(data->GetUseCount(), 1);
    qzVector3 a, b, c;
    EXPECT_TRUE(second->GetTriangle(0, a, b, c));
    // The triangle is stored as 0, 2, 1, so its second corner is vertex 2. Reading it through the
    // second mesh shows that the data outlived the first.
    ExpectNear(b, {0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(second->GetTriangle(1, a, b, c));
    delete second;  // the data goes with it (the sanitizer reports a leak otherwise)

    // A mesh whose library geometry the world destroyed still gives its use back.
    auto* third = new qzTriMeshGeometry(nullptr);
    third->AddToWorld(world.get());
    world->DestroyGeometry(third);
    EXPECT_EQ(third->GetGeomId(), nullptr);
    delete third;
}

// Sizes the library would stop the process over are refused and leave the shape as it was.
TEST_F(GeometryTest, UnusableSizesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    qzSphereGeometry sphere(1.0f);
    sphere.SetRadius(-1.0f);
    // NaN compares false with everything, so a plain "less than zero" test would let it through.
    sphere.SetRadius(nan);
    EXPECT_EQ(sphere.GetRadius(), 1.0f);
    qzBoxGeometry box({1.0f, 1.0f, 1.0f});
    box.SetHalfExtents({1.0f, -2.0f, 1.0f});
    ExpectNear(box.GetHalfExtents(), {1.0f, 1.0f, 1.0f});
    qzLSSGeometry capsule(0.5f, 2.0f);
    capsule.SetRadius(-0.1f);
    capsule.SetLength(std::numeric_limits<float>::infinity());
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetLength(), 2.0f);
    // A valid length must take effect without disturbing the radius, even after both setters have
    // refused a value.
    capsule.SetLength(3.0f);
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetLength(), 3.0f);
    qzSphereGeometry broken(-5.0f);
    // A constructor has no earlier size to fall back on, so a refused radius ends up as zero.
    EXPECT_EQ(broken.GetRadius(), 0.0f);
    qzPlaneGeometry flat(0.0f, 0.0f, 0.0f, 1.0f);
    flat.SetPosition({1.0f, 2.0f, 3.0f});
    flat.SetBody(nullptr);
    sphere.SetQuaternion({0.0f, 0.0f, 0.0f, 0.0f});
    sphere.SetPosition({nan, 0.0f, 0.0f});
    EXPECT_EQ(sphere.GetPosition(), kZeroVector3);
    // The capture opened before the first shape, so this total covers the whole test and changes
    // with any added call that logs.
    EXPECT_EQ(log.Lines().size(), 10u);
}

TEST_F(GeometryTest, MeshesThatAreNotMeshesStayEmpty) {
    using Triangle = qzTriMeshData::Triangle;
    struct Case {
        const char* name;
        std::vector<qzVector3> vertices;
        std::vector<Triangle> triangles;
        bool builds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<qzVector3> square = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
    // The square has vertices 0 to 3, so index 4 is just out of range. Triangles that repeat an
    // index have no area; they are tolerated as long as one real triangle remains.
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"no triangles", square, {}, false},
        {"index past the vertices", square, {{0, 2, 4}}, false},
        {"non-finite vertex", {{0, 0, 0}, {nan, 0, 0}, {0, 0, 1}}, {{0, 2, 1}}, false},
        {"zero area only", square, {{0, 0, 1}, {2, 2, 2}}, false},
        {"one good triangle among degenerate ones", square, {{0, 0, 1}, {0, 2, 1}}, true},
        {"square", square, {{0, 2, 1}, {0, 3, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        qzTriMeshGeometry mesh(nullptr);
        mesh.GetVertices() = c.vertices;
        mesh.GetIndices() = c.triangles;
        EXPECT_EQ(mesh.Build(), c.builds);
        EXPECT_EQ(log.Lines().size(), c.builds ? 0u : 1u);
        qzSphereGeometry ball(0.5f);
        // The ball's centre is 0.2 above the mesh plane and its radius is 0.5, so it dips 0.3
        // below the surface and must touch whenever the mesh was built.
        ball.SetPosition({0.5f, 0.2f, 0.5f});
        EXPECT_EQ(ball.CollideWith(&mesh), c.builds);
        EXPECT_EQ(mesh.CollideWith(&ball), c.builds);
        // The caller's arrays may change after Build: the library keeps its own copy.
        mesh.GetVertices().clear();
        // Clearing alone keeps the memory allocated, and a stale pointer could still read the old
        // vertices; this asks for the memory to be released too.
        mesh.GetVertices().shrink_to_fit();
        EXPECT_EQ(ball.CollideWith(&mesh), c.builds);
    }
}

// Every shape meets every other shape it can meet.
TEST_F(GeometryTest, ShapesCollideAsExpected) {
    enum Kind { Sphere, Box, Capsule, Plane, Ray, Mesh };
    // The return type is spelled out because the branches return pointers to different shape
    // types.
    auto make = [](Kind kind, const qzVector3& at) -> std::unique_ptr<qzGeometry> {
        std::unique_ptr<qzGeometry> g;
        switch (kind) {
            case Sphere:
                g = std::make_unique<qzSphereGeometry>(0.5f);
                break;
            case Box:
                g = std::make_unique<qzBoxGeometry>(qzVector3{0.5f, 0.5f, 0.5f});
                break;
            case Capsule:
                g = std::make_unique<qzLSSGeometry>(0.5f, 1.0f);
                break;
            case Plane:
                // y = 0, facing up; it ignores placement.
                return std::make_unique<qzPlaneGeometry>(0.0f, 1.0f, 0.0f, at.y);
            case Ray: {
                auto ray = std::make_unique<qzRayGeometry>(3.0f);
                // The ray runs from 1.5 above the given point to 1.5 below it. It returns early
                // because the shared SetPosition call would move its start down to the point
                // itself.
                ray->Set({at.x, at.y + 1.5f, at.z}, {0.0f, -1.0f, 0.0f});
                return ray;
            }
            case Mesh: {
                auto mesh = std::make_unique<qzTriMeshGeometry>(nullptr);
                mesh->GetVertices() = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
                mesh->GetIndices() = {{0, 2, 1}, {0, 3, 2}};
                mesh->Build();
                g = std::move(mesh);
                break;
            }
        }
        g->SetPosition(at);
        return g;
    };
    struct Case {
        Kind a;
        Kind b;
        float apartY;  // b's height above a where they no longer touch
    };
    // Two shapes reaching 0.5 from their centres part at 1.0, hence 1.2. A ray placed at 2.1 ends
    // at 0.6, just above a top at 0.5.
    const Case cases[] = {{Sphere, Sphere, 1.2f}, {Sphere, Box, 1.2f},     {Box, Box, 1.2f},
                          {Capsule, Box, 2.0f},   {Capsule, Sphere, 2.0f}, {Plane, Sphere, 0.7f},
                          {Plane, Box, 0.7f},     {Plane, Capsule, 1.2f},  {Box, Ray, 2.1f},
                          {Sphere, Ray, 2.1f},    {Mesh, Sphere, 0.7f},    {Mesh, Box, 0.7f},
                          {Mesh, Capsule, 1.2f},  {Mesh, Ray, 2.1f},       {Capsule, Ray, 2.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " against " << c.b);
        auto a = make(c.a, {0.0f, 0.0f, 0.0f});
        // The 0.1 shift in x keeps rays and centres off the diagonal edge shared by the mesh's two
        // triangles.
        auto near = make(c.b, {0.1f, 0.3f, 0.0f});
        auto far = make(c.b, {0.1f, c.apartY, 0.0f});
        EXPECT_TRUE(a->CollideWith(near.get()));
        EXPECT_TRUE(near->CollideWith(a.get()));
        EXPECT_FALSE(a->CollideWith(far.get()));
        EXPECT_FALSE(far->CollideWith(a.get()));
    }
    // Planes never meet planes.
    auto ground = make(Plane, {});
    auto other = make(Plane, {});
    EXPECT_FALSE(ground->CollideWith(other.get()));
}

}  // namespace
