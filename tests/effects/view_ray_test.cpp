// The view ray: the first hit in the static world, and line of sight to a target.
#include "effects/world/view_ray.h"
#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "vehicles/drivers/ai_driver.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

namespace {

// A level whose static world is one wall, a box across the x axis at x = 100.
class WallLevel : public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    qzGeometry* StaticWorld() const override { return wallUp ? wall.get() : nullptr; }

    std::unique_ptr<qzBoxGeometry> wall;
    bool wallUp = true;
};

class ViewRayTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysics();
        level.wall = std::make_unique<qzBoxGeometry>(qzVector3{5.0f, 50.0f, 50.0f});
        level.wall->SetPosition({100.0f, 0.0f, 0.0f});
        target = std::make_unique<qzBoxGeometry>(qzVector3{5.0f, 5.0f, 5.0f});
        target->SetPosition({200.0f, 0.0f, 0.0f});
        ray = std::make_unique<qzViewRay>(&level);
    }
    void TearDown() override {
        ray.reset();
        target.reset();
        level.wall.reset();
        ShutdownPhysics();
    }

    WallLevel level;
    std::unique_ptr<qzBoxGeometry> target;
    std::unique_ptr<qzViewRay> ray;
};

TEST_F(ViewRayTest, TheFirstHitOfTheStaticWorldAndAMissThatKeepsIt) {
    ray->Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(ray->Cast(1000.0f));
    EXPECT_NEAR(ray->nearestDepth, 95.0f, 1e-3f);
    EXPECT_NEAR(ray->nearestPoint.x, 95.0f, 1e-3f);
    EXPECT_EQ(ray->nearestGeometry, level.wall.get());

    ray->Set({0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(ray->Cast(1000.0f));
    EXPECT_FLOAT_EQ(ray->nearestDepth, qzViewRay::kNoHit);
    EXPECT_NEAR(ray->nearestPoint.x, 95.0f, 1e-3f);  // the last hit stays
    EXPECT_EQ(ray->nearestGeometry, level.wall.get());
}

TEST_F(ViewRayTest, LineOfSightToATargetBehindAWall) {
    ray->Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    ray->target = target.get();
    EXPECT_FALSE(ray->Cast(220.0f));  // the wall is in front of it
    EXPECT_EQ(ray->target, nullptr);

    level.wallUp = false;
    ray->target = target.get();
    EXPECT_TRUE(ray->Cast(220.0f));
    EXPECT_EQ(ray->target, nullptr);

    // Aimed past it: no sight, though the last cast saw it.
    ray->Set({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ray->target = target.get();
    EXPECT_FALSE(ray->Cast(220.0f));
    EXPECT_EQ(ray->target, nullptr);
}

TEST_F(ViewRayTest, OneSharedRayPerLevel) {
    WallLevel other;
    qzViewRay* first = qzViewRay::ForLevel(&level);
    EXPECT_EQ(qzViewRay::ForLevel(&level), first);
    EXPECT_EQ(qzViewRay::ForLevel(&other)->level, &other);
    qzViewRay::Release();
}

// A level runtime with the wall, for the combat driver, and targets it may look for.
class WallLevelRuntime : public qzLevelMLP, public WallLevel {};

class Manager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Target : public qzEntity {
    QZ_CLASS_NAMED(Target, qzEntity, "qzTestSightTarget",
                   QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage))
public:
    void OnTargetMessage(qzTargetMessageInfo* answer) {
        answer->geometry = geometry;
        // As a car does: the position at its feet, 20 units below its body.
        answer->position = geometry->GetPosition() - qzVector3{0.0f, 20.0f, 0.0f};
        answer->priority = priority;
        answer->maxHealth = 100.0f;
    }
    qzGeometry* geometry = nullptr;
    float priority = 1.0f;
};

TEST_F(ViewRayTest, ACombatDriverPassesOverATargetItCannotSee) {
    RegisterCombatDriverSight();
    WallLevelRuntime runtime;
    runtime.wall = std::make_unique<qzBoxGeometry>(qzVector3{5.0f, 50.0f, 50.0f});
    runtime.wall->SetPosition({100.0f, 0.0f, 0.0f});
    auto* manager = new Manager;
    runtime.entityManager = manager;
    auto* driver = new qzAIDriver(&runtime);
    driver->Spawn(0);
    auto* hidden = new Target;  // behind the wall, the higher priority
    hidden->geometry = target.get();
    hidden->priority = 2.0f;
    manager->AddEntity(hidden);
    qzBoxGeometry open{{5.0f, 5.0f, 5.0f}};
    open.SetPosition({-200.0f, -20.0f, 0.0f});
    auto* seen = new Target;
    seen->geometry = &open;
    manager->AddEntity(seen);
    driver->targetSources = {hidden->GetEntityId(), seen->GetEntityId()};
    // The driver looks from 20 units above the car's position to 20 above the target's.
    EXPECT_EQ(driver->ChooseTarget({0.0f, -20.0f, 0.0f}), seen->GetEntityId());
    runtime.wallUp = false;
    EXPECT_EQ(driver->ChooseTarget({0.0f, -20.0f, 0.0f}), hidden->GetEntityId());
    manager->Release();
    qzViewRay::Release();
}

}  // namespace
