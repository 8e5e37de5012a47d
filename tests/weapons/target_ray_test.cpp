/*
 * Checks the ray that a target probe carries: its length and collision bits as it is built, that
 * joining an entity manager puts its geometry in no physics world, and that a game reset removes
 * it with or without a manager.
 */
#include "weapons/target_ray.h"

#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"

#include <gtest/gtest.h>

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

TEST(TargetRay, ItNeverJoinsTheWorldAndGoesWithTheGameReset) {
    RegisterPhysics();
    {
        // The inner scope ends before `ShutdownPhysics`, so the probe's geometry is destroyed
        // while the physics library is still up.
        qzTargetRay probe;
        EXPECT_FLOAT_EQ(probe.ray.GetLength(), qzTargetRay::kLength);
        EXPECT_EQ(probe.ray.GetCategoryBits(), qzTargetRay::kCategory);
        EXPECT_EQ(probe.ray.GetCollideBits(), qzTargetRay::kCollide);
        EXPECT_NE(probe.ray.flags & qzGeometry::Active, 0u);
        EXPECT_EQ(probe.ray.owner, &probe);

        auto* manager = new Manager;
        auto* ray = new qzTargetRay();
        const int32_t id = manager->AddEntity(ray);
        EXPECT_EQ(ray->ray.GetWorld(), nullptr);
        int32_t reset = 0;
        SendMessageTo(ray, qzMessages::qzGameReset, &reset);
        // Under a manager the reset leaves the deletion pending; the flush carries it out, so the
        // lookup has to come after it.
        manager->FlushDeletes();
        EXPECT_EQ(manager->GetEntity(id), nullptr);
        manager->Release();

        // Without a manager the reset deletes it at once.
        auto* alone = new qzTargetRay();
        SendMessageTo(alone, qzMessages::qzGameReset, &reset);
    }
    ShutdownPhysics();
}

}  // namespace
