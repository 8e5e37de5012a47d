// The world's collision geometry: triangle owners and their checked claims, the kill plane's
// respawn, the debug view's commands and triangles.
#include "world/objects/world_geometry.h"

#include "foundation/mlp.h"
#include "model/physics/physics_world.h"
#include "tests/log_capture.h"
#include "video/camera.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

namespace {

// Tests the collision geometry on a small mesh of three triangles, without running a simulation.
// Entities claim runs of triangles and are then looked up by triangle number, contacts with the
// kill plane are handed straight to OnCollision, and the debug view is built for a camera placed
// by hand. The switches that show collision are global, so the test that uses them sets them back.
class Owner : public qzEntity {
    QZ_CLASS(Owner, qzEntity)
};

// Records the delay of each requested respawn, so a test can count the requests and check their
// value.
class FallingCar : public qzEntity, public qzKillPlaneListener {
    QZ_CLASS(FallingCar, qzEntity)
public:
    bool IsTrafficCar() const override { return traffic; }
    void ScheduleRespawn(float delay) override { respawns.push_back(delay); }
    bool traffic = false;
    std::vector<float> respawns;
};

// Two triangles facing up at y = 0 and one facing +z.
qzWorldGeometry* MakeGeometry(qzMLP* level) {
    auto* geometry = new qzWorldGeometry(nullptr, level);
    geometry->GetVertices() = {{-10, 0, -10}, {10, 0, 10}, {10, 0, -10}, {-10, 0, 10},
                               {0, 0, -50},   {5, 5, -50}, {0, 5, -50}};
    // The winding decides which way a triangle faces. For 0, 1, 2 the edges (20, 0, 20) and (20,
    // 0, 0) have the cross product (0, 400, 0), which points up. The owners are reset after the
    // indices are filled in, as there is one owner per triangle.
    geometry->GetIndices() = {{0, 1, 2}, {0, 3, 1}, {4, 5, 6}};
    geometry->ResetOwners();
    EXPECT_TRUE(geometry->Build());
    return geometry;
}

TEST(WorldGeometry, OwnersAnswerForTheirTrianglesAndBadClaimsAreRefusedWhole) {
    LogCapture log;
    std::unique_ptr<qzWorldGeometry> geometry(MakeGeometry(nullptr));
    Owner wall;
    Owner other;
    EXPECT_TRUE(geometry->ClaimTriangles(&wall, 1, 2, u"Wall"));
    // Unclaimed and out-of-range numbers both answer with the geometry itself, never null.
    for (int32_t triangle : {-1, 0, 3, 1000}) {
        EXPECT_EQ(geometry->GetOwner(triangle), geometry.get()) << triangle;
    }
    EXPECT_EQ(geometry->GetOwner(1), &wall);
    EXPECT_EQ(geometry->GetOwner(2), &wall);

    log.Clear();
    struct Claim {
        int32_t first, count;
    };
    // The first claim starts on a valid triangle but runs past the end. The last would overflow if
    // first + count were computed in 32 bits.
    for (Claim claim : {Claim{2, 2}, Claim{-1, 1}, Claim{0, -1}, Claim{0x7FFFFFFF, 1}}) {
        EXPECT_FALSE(geometry->ClaimTriangles(&other, claim.first, claim.count, u"Crate"));
    }
    EXPECT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(geometry->GetOwner(2), &wall);  // nothing of a refused run was claimed
    EXPECT_EQ(log.Lines()[0],
              u"Crate refused: its collision triangles 2 to 3 lie outside the 3 of "
              u"the world");
}

TEST(WorldGeometry, TheKillPlaneRespawnsFallenCarsOnlyWhereARoadExists) {
    qzPhysicsWorld world;
    world.CreateSpace();
    std::unique_ptr<qzWorldGeometry> geometry(MakeGeometry(nullptr));
    geometry->AddToPhysics(&world);
    FallingCar car;
    qzBoxGeometry body({1, 1, 1});
    body.owner = &car;
    body.SetCategoryBits(qzWorldGeometry::kCarCategory);
    qzCollisionInfo touch{geometry->KillPlane(), &body, 1};

    geometry->OnCollision(&touch);  // no road network
    EXPECT_TRUE(car.respawns.empty());

    qzCarNet road({}, nullptr);
    geometry->SetRoadNetwork(&road);
    geometry->OnCollision(&touch);
    EXPECT_EQ(car.respawns, std::vector<float>{0.1f});

    // Each of the next three contacts breaks one condition: a traffic car, a body of another
    // category, and a touch on the mesh instead of the plane. None may add a respawn.
    car.traffic = true;
    geometry->OnCollision(&touch);
    body.SetCategoryBits(0x400);
    car.traffic = false;
    geometry->OnCollision(&touch);
    qzCollisionInfo mesh{geometry.get(), &body, 1};
    body.SetCategoryBits(qzWorldGeometry::kCarCategory);
    geometry->OnCollision(&mesh);
    EXPECT_EQ(car.respawns.size(), 1u);
}

TEST(WorldGeometry, TheCommandsToggleAndCountAndTheViewKeepsWhatTheCameraSees) {
    LogCapture log;
    qzMLP level;
    std::unique_ptr<qzWorldGeometry> geometry(MakeGeometry(&level));
    SetShowCollision(false, false);
    // The first round switches the view on and the second off; the counts are logged both times.
    for (int i = 0; i < 2; ++i) {
        log.Clear();
        EXPECT_TRUE(level.TryRunCommand(u"SHOWCOLLISION", u""));
        EXPECT_EQ(ShowCollision(), i == 0);
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::u16string>{u"VertexCount = 7", u"TriangleCount = 3"}));
    }
    EXPECT_TRUE(level.TryRunCommand(u"showcollisionfaces", u""));
    EXPECT_TRUE(ShowCollisionFaces());
    SetShowCollision(false, false);

    qzCamera camera;
    camera.SetAspectRatio(1.0f);
    camera.SetPosition({0, 20, 40});  // looking along -Z: the vertical triangle is in view
    camera.Update();
    qzCollisionView view;
    geometry->BuildCollisionView(camera.frustum, false, false, view);
    EXPECT_TRUE(view.positions.empty());
    geometry->BuildCollisionView(camera.frustum, true, true, view);
    // Corners are not shared between triangles, so each can have its own colour: 3 * 3 = 9
    // positions.
    EXPECT_EQ(view.positions.size(), 9u);
    EXPECT_EQ(view.indices.size(), 18u);
    ASSERT_EQ(view.colours.size(), 9u);
    EXPECT_FLOAT_EQ(view.colours[0].g, 1.0f);  // faces up: (0, 1, 0) -> (0.5, 1, 0.5)
    EXPECT_FLOAT_EQ(view.colours[6].b, 1.0f);  // faces +z

    camera.SetPosition({0, 20, -200});  // everything behind
    camera.Update();
    // Reuses the filled view, so this also shows that a build discards the earlier contents.
    geometry->BuildCollisionView(camera.frustum, true, false, view);
    EXPECT_TRUE(view.positions.empty());

    // Nothing is drawn outside pass 20 or with both switches off (no device here either way).
    qzRender request;
    request.camera = &camera;
    request.pass = 20;
    SendMessageTo(geometry.get(), qzMessages::qzRender, &request);
}

}  // namespace
