// Walls, contact surfaces and track arrows: who passes a wall, a car taking a surface's values
// under real contacts, and the arrow's shader values.
#include "world/objects/track_objects.h"

#include "foundation/property_list.h"
#include "tests/world/breakable_fixture.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a car on both sides of the tests: the wall asks its owner whether it is traffic,
// and the contact surface looks up the wheel, marks it in the flags and may hand over its values.
// It works nothing out itself, it only keeps what it was given, so a test can read the outcome
// from its fields.
class TestCar : public qzEntity, public qzSurfaceCar, public qzKillPlaneListener {
    QZ_CLASS(TestCar, qzEntity)
public:
    // Matches by address against the car's own four spheres; -1 means the geometry is not one of
    // its wheels.
    int32_t SurfaceWheelIndex(const qzGeometry* geometry) const override {
        for (int32_t i = 0; i < kWheels; ++i) {
            if (wheels[i].get() == geometry) {
                return i;
            }
        }
        return -1;
    }
    uint8_t* SurfaceWheelFlags() override { return flags; }
    void SetSurfaceValues(const qzSurfaceValues& values) override { taken = values; }
    bool IsTrafficCar() const override { return traffic; }
    void ScheduleRespawn(float) override {}

    std::unique_ptr<qzSphereGeometry> wheels[kWheels];
    uint8_t flags[kWheels] = {};
    // Every value a test surface hands over is positive, so a -1 still here proves that nothing
    // was taken.
    qzSurfaceValues taken{-1, -1, -1, -1, -1};
    bool traffic = false;
};

TEST(CollisionWall, StopsPlayerCarsAndCategory0x10WhileTrafficAndOthersPass) {
    RegisterPhysics();
    qzCollisionWall wall(nullptr);
    TestCar car;
    struct Case {
        uint32_t category;
        bool traffic;
        uint8_t keep;
    };
    // The first two cases differ only in the traffic switch, so category 0x200 alone does not
    // decide: the wall has to ask the toucher's owner. Categories 0x4 and 0x40000 are dropped
    // although the owner is no traffic car.
    for (Case c : {Case{0x200, false, 1}, Case{0x200, true, 0}, Case{0x10, false, 1},
                   Case{0x4, false, 0}, Case{0x40000, false, 0}}) {
        qzBoxGeometry toucher({1, 1, 1});
        toucher.owner = &car;
        toucher.SetCategoryBits(c.category);
        car.traffic = c.traffic;
        qzTriangleContactInfo contact{nullptr, &toucher, &wall, &car, 0, 1};
        SendMessageTo(&wall, qzMessages::qzTriangleContact, &contact);
        EXPECT_EQ(contact.keep, c.keep) << c.category << " " << c.traffic;
    }
    ShutdownPhysics();
}

class ContactSurface : public BreakableTest {};

TEST_F(ContactSurface, ACarWithThreeWheelsOnItTakesItsValuesWithTwoItDoesNot) {
    // Cube 0 is the surface (its top at y = 2), cube 1 plain ground beside it (x >= 9).
    BuildMesh({{0, 1, 0}, {10, 1, 0}});
    auto* surface = Place(new qzContactSurface(&level), 0, {0, 1, 0});
    surface->values = {0.1f, 0.2f, 4.0f, 0.7f, 3.0f};
    auto* ground = Place(new qzWorldObject, 1, {10, 1, 0});
    (void)ground;

    struct Case {
        // A float only because it is compared and cast beside the positions; the cases hold whole
        // numbers.
        float wheelsOnSurface;  // how many of the four stand on the surface
        bool takes;
    };
    for (Case c : {Case{4, true}, Case{3, true}, Case{2, false}}) {
        auto* car = new TestCar;
        manager->AddEntity(car);
        // The wheels in a row along x: the first ones on the surface, the rest on the ground.
        for (int32_t i = 0; i < 4; ++i) {
            // With three on the surface the wheels stand at x = -0.6, -0.2 and 0.2, and the fourth
            // at 9.2 + 1.2 = 10.4 on the ground cube. Even a wheel at 0.6 reaches only to 0.9, so
            // none hangs over the surface's edge at x = 1.
            const float x = i < c.wheelsOnSurface ? -0.6f + 0.4f * static_cast<float>(i)
                                                  : 9.2f + 0.4f * static_cast<float>(i);
            car->wheels[i] = std::make_unique<qzSphereGeometry>(0.3f);
            car->wheels[i]->owner = car;
            car->wheels[i]->SetCategoryBits(0x200);
            car->wheels[i]->SetCollideBits(0xFFFFFFFF);
            car->wheels[i]->flags |= qzGeometry::Active;  // no body: tested all the same
            // The centre at 2.2 less the radius of 0.3 puts the lowest point at 1.9, which is 0.1
            // below the cubes' top, so each wheel really touches.
            car->wheels[i]->SetPosition({x, 2.2f, 0.0f});
            car->wheels[i]->AddToWorld(physics.get());
        }
        for (int32_t i = 0; i < 4; ++i) {
            // The wheels come one call at a time, so the marks must add up over the calls until
            // enough of them are on the surface.
            physics->CollideGeometry(car->wheels[i].get());
        }
        if (c.takes) {
            EXPECT_FLOAT_EQ(car->taken.slipperiness, 4.0f);
            EXPECT_FLOAT_EQ(car->taken.stickiness, 0.1f);
            EXPECT_FLOAT_EQ(car->taken.rumble, 3.0f);
        } else {
            EXPECT_FLOAT_EQ(car->taken.slipperiness, -1.0f);  // keeps what it had
        }
        // A mark is 1 and the flags start at 0, so the sum counts the marked wheels. With two on
        // the surface both are marked although the values are not taken.
        int32_t marked = 0;
        for (uint8_t flag : car->flags) {
            marked += flag;
        }
        EXPECT_EQ(marked, static_cast<int32_t>(c.wheelsOnSurface));
        manager->DestroyEntity(car, 1);
    }
}

TEST(TrackArrow, ItsValuesScrollInQuarterStepsWithTheAnimationSwitch) {
    qzLevelMLP level;
    qzShaderVarSet scene;
    level.sceneVariables = &scene;
    qzMeshGroup group;
    group.parts.resize(1);
    qzTrackArrow arrow(&level);
    arrow.meshGroup = &group;
    arrow.OnPlaced();
    EXPECT_EQ(arrow.customRender, 1);
    float elapsed = 1.3f;
    // Time moves on only this once. Both rounds below work from the same 1.3 s, so the switch must
    // take effect when the item is asked whether to render, not here.
    arrow.OnUpdate(&elapsed);

    for (const char16_t* animation : {u"", u"1"}) {
        g_Variables.Set(u"TrackArrowAnimation", animation, true);
        EXPECT_TRUE(arrow.ShouldRenderItem(nullptr, nullptr));
        qzShaderVar* offset = nullptr;
        ASSERT_TRUE(scene.Find(arrow.offsetId, offset));
        // 1.3 x 4 = 5.2 leaves 5 whole steps of 0.25, hence 1.25, with the sign turned.
        const float expected = animation[0] == 0 ? 0.0f : -1.25f;  // 1.3 s x 4 = 5 steps
        EXPECT_FLOAT_EQ(offset->Value(), expected);
        EXPECT_FLOAT_EQ(arrow.arrowMatrix.m[2], expected);
        EXPECT_FLOAT_EQ(arrow.arrowMatrix.m[0], 1.0f);
    }
    // The variables are global, so the switch is put back for the tests that follow.
    g_Variables.Set(u"TrackArrowAnimation", u"", true);
}

}  // namespace
