/*
 * Checks how a car type takes its lights, seat, bounds and visible parts from a mesh. The meshes
 * are put together by hand from submeshes and named points, so the expected numbers can be worked
 * out from the test itself. The type keeps what it has found: lights and bounds are filled by the
 * first mesh and are not changed by a later one. Part choices and boost nodes work the other way
 * round and change the hidden flags in the mesh.
 */
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "tests/log_capture.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

namespace {

// A mesh of submeshes and named points set by hand; drawing counts the calls.
class HandMadeMesh : public qzMesh {
public:
    // Both drawing calls add to the same counter, so it tells how often something was drawn but
    // not through which call.
    void RenderInstances(const qzMatrix*, int32_t, int32_t, uint32_t,
                         qzShaderInstanceBase*) override {
        ++renders;
    }
    void Render(const qzMatrix&, int32_t, uint32_t, qzShaderInstanceBase*) override { ++renders; }

    // The pivot and the box centre are separate values; the box is given by its centre and half
    // sizes, not by its corners.
    void Submesh(const char16_t* name, qzVector3 pivot, qzVector3 centre, qzVector3 half) {
        qzSubmesh submesh;
        submesh.name = name;
        submesh.position = pivot;
        submesh.box = {centre, half};
        submeshes.push_back(std::move(submesh));
    }
    void Point(const char16_t* name, qzVector3 first, qzVector3 second = {}) {
        helpers.push_back({name, first, second});
    }

    int renders = 0;
};

TEST(CarTypeModel, NamedPointsFillTheLightListsOnce) {
    HandMadeMesh mesh;
    // The three spellings all count as headlights, so case is ignored and a longer name matches by
    // its beginning. A name that merely contains a known word does not: 3RDBRAKELIGHT goes to its
    // own list, and the brake lights stay at one.
    mesh.Point(u"HEADLIGHT", {1, 2, 3});
    mesh.Point(u"headlight", {-1, 2, 3});
    mesh.Point(u"HeadLightLeft", {0, 2, 3});
    mesh.Point(u"COP_RED", {0, 10, 0}, {3, 14, 0});
    mesh.Point(u"Cop_Blue", {0, 10, 0}, {0, 10, 2});
    mesh.Point(u"TRAIL", {0, 5, -20});
    mesh.Point(u"BRAKELIGHT", {4, 5, -22});
    mesh.Point(u"3RDBRAKELIGHT", {0, 9, -20});
    mesh.Point(u"REARLIGHT", {4, 4, -22});
    mesh.Point(u"DRIVER", {3, 6, 1});
    mesh.Point(u"Driver", {3, 7, 2});
    mesh.Point(u"Exhaust", {1, 1, -23});

    qzCarType type;
    type.bodyBoxCentre = {1, 2, 3};
    type.ResolveModelNodes(mesh);
    EXPECT_EQ(type.headlights.size(), 3u);
    EXPECT_EQ(type.headlights[1].position, (qzVector3{-1, 2, 3}));
    EXPECT_FLOAT_EQ(type.headlights[0].colour[3], 1.0f);
    ASSERT_EQ(type.policeLights.size(), 2u);
    // The length is the distance between the two points of the helper: from (0, 10, 0) to (3, 14,
    // 0) it is the root of 9 + 16, which is 5.
    EXPECT_FLOAT_EQ(type.policeLights[0].length, 5.0f);
    EXPECT_EQ(type.policeLights[0].colour, 0);
    EXPECT_EQ(type.policeLights[1].colour, 1);
    EXPECT_EQ(type.trailPoints.size(), 1u);
    EXPECT_EQ(type.brakeLights.size(), 1u);
    EXPECT_EQ(type.thirdBrakeLights.size(), 1u);
    EXPECT_EQ(type.rearLights.size(), 1u);
    EXPECT_TRUE(type.hasDriverSeat);
    // With two driver points the later one wins.
    EXPECT_EQ(type.driverSeat, (qzVector3{3, 7, 2}));
    // Without AUTOCOMPUTE_CARS the cache file's box stays.
    EXPECT_EQ(type.bodyBoxCentre, (qzVector3{1, 2, 3}));
    EXPECT_FALSE(type.boundsComputed);

    HandMadeMesh other;
    other.Point(u"HEADLIGHT", {9, 9, 9});
    type.ResolveModelNodes(other);
    // Resolving again must not append, or the list would hold four headlights.
    EXPECT_EQ(type.headlights.size(), 3u);
}

TEST(CarTypeModel, BoundsComeFromTheBodyAndTheWheels) {
    HandMadeMesh mesh;
    // The body spans y 0 to 1 and the roof 0.8 to 1.6, so together they reach from 0 to 1.6. In z
    // the roof, from -12 to 8, lies within the body's -22 to 22 and adds nothing.
    mesh.Submesh(u"CAR_BODY", {}, {0, 0.5f, 0}, {9, 0.5f, 22});
    mesh.Submesh(u"Car_Roof", {}, {0, 1.2f, -2}, {7, 0.4f, 10});
    mesh.Submesh(u"Wheel_1_Left", {-8, 0.3f, 14}, {-8, 0.3f, 14}, {1.2f, 4.1f, 4.1f});
    mesh.Submesh(u"WHEEL_2", {8, 0.3f, 14}, {8, 0.3f, 14}, {1.2f, 4.1f, 4.1f});
    mesh.Submesh(u"wheel_3", {-8, 0.3f, -14}, {-8, 0.3f, -14}, {1.2f, 4.4f, 4.4f});
    mesh.Submesh(u"WHEEL_4", {8, 0.3f, -14}, {8, 0.3f, -14}, {1.2f, 4.4f, 4.4f});
    qzCarType type;
    type.name = u"Boxy";
    LogCapture log;
    type.RecomputeBoundsFrom(mesh);
    EXPECT_EQ(log.Count(u"Recomputing bounds for Boxy"), 1u);
    // The body reaches from y 0 to 1.6; the wheels raise the bottom to 0.3.
    EXPECT_FLOAT_EQ(type.bodyBoxCentre.y, (0.3f + 1.6f) / 2);
    EXPECT_FLOAT_EQ(type.bodyBoxHalfSize.y, (1.6f - 0.3f) / 2);
    EXPECT_FLOAT_EQ(type.bodyBoxHalfSize.z, 22.0f);
    // The radius comes from the wheel's height and depth of 4.1, not from its half width of 1.2.
    // The number in the name, less one, is the index.
    EXPECT_FLOAT_EQ(type.wheelRadii[0], 4.1f);
    EXPECT_FLOAT_EQ(type.wheelRadii[3], 4.4f);
    EXPECT_EQ(type.wheelPositions[1], (qzVector3{8, 0.3f, 14}));
    // Each axle midpoint lies halfway between its two wheels, x (-8 + 8) / 2 = 0, and the axle
    // centre lies halfway between the midpoints, z (14 - 14) / 2 = 0.
    EXPECT_EQ(type.firstAxleMidpoint, (qzVector3{0, 0.3f, 14}));
    EXPECT_EQ(type.secondAxleMidpoint, (qzVector3{0, 0.3f, -14}));
    EXPECT_EQ(type.axleCentre, (qzVector3{0, 0.3f, 0}));

    // Once only, whatever mesh comes next.
    HandMadeMesh other;
    other.Submesh(u"CAR", {}, {0, 50, 0}, {1, 1, 1});
    type.RecomputeBoundsFrom(other);
    EXPECT_FLOAT_EQ(type.bodyBoxHalfSize.z, 22.0f);
}

TEST(CarTypeModel, AutocomputeRecomputesWhenResolving) {
    g_Variables.Set(u"AUTOCOMPUTE_CARS", u"1", true);
    qzCarType type;
    type.name = u"Nowhere";
    type.chassisModels.push_back({u"Vehicles\\Nowhere\\Chassis1.QZM", 0, 1});
    type.skins.emplace_back();
    LogCapture log;
    HandMadeMesh mesh;
    type.ResolveModelNodes(mesh);
    // The variable is global, so it is set back before the checks; otherwise later tests would
    // recompute bounds too.
    g_Variables.Set(u"AUTOCOMPUTE_CARS", u"0", true);
    EXPECT_TRUE(type.boundsComputed);
    EXPECT_EQ(log.Count(u"Recomputing bounds for Nowhere"), 1u);
    // An empty mesh stands in for the missing model: no CAR submesh, the box spans nothing.
    EXPECT_FLOAT_EQ(type.bodyBoxCentre.x, 0.0f);
}

TEST(CarTypeModel, PartsShowTheChosenOptionOnly) {
    HandMadeMesh mesh;
    for (const char16_t* name : {u"Spoiler_A", u"Spoiler_B", u"Bumper_A", u"Bumper_B", u"BOOST_L",
                                 u"BoostFlame", u"Body"}) {
        mesh.Submesh(name, {}, {}, {});
    }
    qzCarType type;
    type.partGroups = {{0, {{0, u"spoiler_a"}, {1, u"Spoiler_B"}}},
                       {1, {{0, u"Bumper_A"}, {1, u"Bumper_B"}, {2, u"NotInTheMesh"}}}};
    qzCarSetup setup;
    // The index is the group number and the value the option number: group 0 shows Spoiler_B.
    // Submesh names match whatever their case, and an option that the mesh lacks is passed over.
    setup.partVariants[0] = 1;
    setup.partVariants[1] = 7;  // outside the group: every option hidden
    type.ApplySetupParts(mesh, setup);
    const bool hiddenAfterSetup[] = {true, false, true, true, false, false, false};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(mesh.submeshes[i].hidden, hiddenAfterSetup[i]) << i;
    }
    // Going back to option 0 must clear flags as well as set them: Spoiler_A and Bumper_A were
    // hidden a moment ago.
    type.ApplyPartVariations(mesh, {0, 0});
    EXPECT_FALSE(mesh.submeshes[0].hidden);
    EXPECT_TRUE(mesh.submeshes[1].hidden);
    EXPECT_FALSE(mesh.submeshes[2].hidden);

    // Both names that begin with boost end up hidden, while the body stays visible and the mesh is
    // drawn once.
    type.MarkBoostNodes(qzMatrix(), 0, 0, mesh);
    EXPECT_TRUE(mesh.submeshes[4].hidden);
    EXPECT_TRUE(mesh.submeshes[5].hidden);
    EXPECT_FALSE(mesh.submeshes[6].hidden);
    EXPECT_EQ(mesh.renders, 1);
}

}  // namespace
