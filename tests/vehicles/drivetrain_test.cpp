/*
 * Checks the car type's drivetrain arithmetic against values worked out by hand, from torque
 * lookup through engine speed and wheel force to gear choice and resistance. Most tests start from
 * one small type with round numbers and build the expected value from the same factors, so a
 * changed factor shows up directly. The last test runs the whole chain as a simulated acceleration
 * and compares the garage curve with the short estimate. No state is shared between tests; a
 * type's fields are simply filled in before it is asked anything.
 */
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ThreeSampleType(qzCarType& type) {
    // The samples lie 500 rpm apart, so these three stand for 0, 500 and 1000 rpm.
    type.torqueCurve = {100, 200, 300};
    type.torqueScale = 2.0f;
    type.forwardGearCount = 2;
    // Ratios are indexed by gear + 1: reverse is -3, neutral 0, first gear 3 and second 1.5.
    type.gearRatios = {-3.0f, 0.0f, 3.0f, 1.5f};
    type.differentialRatio = 4.0f;
    type.transmissionEfficiency = 0.8f;
    type.mass = 1000.0f;
}

TEST(Drivetrain, TorqueLookups) {
    qzCarType type;
    ThreeSampleType(type);
    struct Case {
        float rpm;
        float torque;  // before the scale
    };
    // Between samples the torque is interpolated: 250 rpm is halfway from 100 to 200, so 150.
    // Outside the curve the nearest end holds, 300 above 1000 rpm and 100 below zero.
    const Case cases[] = {{0, 100},    {250, 150},  {750, 250}, {1000, 300},
                          {1250, 300}, {5000, 300}, {-500, 100}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(type.GetTorque(c.rpm), c.torque * 2.0f) << c.rpm;
    }
    // A type without samples gives no torque instead of reading an empty curve.
    qzCarType empty;
    EXPECT_EQ(empty.GetTorque(1000.0f), 0.0f);
}

TEST(Drivetrain, EngineSpeedsAndForces) {
    qzCarType type;
    ThreeSampleType(type);
    // At standstill every gear sits on the 1000 rpm floor.
    for (int gear = -1; gear <= 2; ++gear) {
        EXPECT_FLOAT_EQ(type.GetEngineRpm(0.0f, gear, 1.0f), 1000.0f) << gear;
    }
    // About 2609 rpm, well above the 1000 rpm floor, so the formula itself is tested here.
    const float expected = 3.0f * 4.0f * (100.0f * 0.22768669f) * 60.0f / (3.1415927f * 2.0f);
    EXPECT_FLOAT_EQ(type.GetEngineRpm(100.0f, 1, 1.0f), expected);
    // Second gear has half the ratio and the last argument is 0.5, so four times the speed gives
    // the same product: 400 x 1.5 x 0.5 equals 100 x 3.
    EXPECT_FLOAT_EQ(type.GetEngineRpm(400.0f, 2, 0.5f), expected);
    EXPECT_FLOAT_EQ(type.GetWheelTorque(10.0f, 1, 2.0f), 3.0f * 0.8f * 4.0f * 20.0f);
    EXPECT_FLOAT_EQ(type.GetDriveForce(1.0f, 2, 2.0f, 3.0f),
                    1.5f * 0.8f * 4.0f * 6.0f * 0.22768669f * 140.0f);
    // A gear without a ratio entry has no drive.
    EXPECT_FLOAT_EQ(type.GetWheelTorque(10.0f, 7, 1.0f), 0.0f);
    // Gear -9 falls outside the four ratios too. Its ratio counts as zero, which leaves the engine
    // on the floor speed.
    EXPECT_FLOAT_EQ(type.GetEngineRpm(100.0f, -9, 1.0f), 1000.0f);
}

TEST(Drivetrain, TargetRpmAndBlends) {
    qzCarType type;
    type.torqueCurve.assign(20, 100.0f);
    struct Case {
        float base;
        bool isSigned;
        float throttle;
        float scale;
        float expected;
    };
    // Results stay between 1000 and 10000. Full throttle lifts 3000 by 6000 to 9000, but lifts
    // 9000 only to 10000. The signed form moves less: full throttle gives 5000, and half throttle
    // leaves 3000 where it was.
    const Case cases[] = {
        {3000, false, 1.0f, 1.0f, 9000}, {3000, false, 0.0f, 1.0f, 1000},
        {3000, true, 1.0f, 1.0f, 5000},  {3000, true, -1.0f, 1.0f, 1000},
        {3000, true, 0.5f, 1.0f, 3000},  {9000, false, 1.0f, 1.0f, 10000},
        {3000, false, 0.6f, 0.5f, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(type.GetTargetRpm(c.base, c.isSigned, c.throttle, c.scale), c.expected)
            << c.base << " " << c.isSigned << " " << c.throttle;
    }
    // The weight runs from -1 to 1 and not from 0 to 1: 0.2 becomes (0.2 + 1) / 2 = 0.6, and 2 +
    // 0.6 x 2 = 3.2.
    EXPECT_FLOAT_EQ(BlendClamped(2, 4, 0.2f), 3.2f);
    EXPECT_FLOAT_EQ(BlendClamped(2, 4, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(BlendClamped(2, 4, -1.0f), 2.0f);
}

TEST(Drivetrain, ChooseGearTakesTheStrongestGear) {
    qzCarType type;
    ThreeSampleType(type);
    // Flat torque: the lowest gear pulls hardest until it runs off the curve's end.
    EXPECT_EQ(type.ChooseGear(0.0f, 0.0f, 1.0f), 1);
    // The curve holds 300 up to 2000 rpm and falls to 0 at 2500. At speed 100 gear 1 turns at
    // about 2609 rpm and has no torque left, while gear 2 turns at about 1304 and still has all of
    // it.
    type.torqueCurve = {300, 300, 300, 300, 300, 0};
    // At 100 units/s gear 1 turns past 2500 rpm, where the curve has fallen; gear 2 does not.
    EXPECT_EQ(type.ChooseGear(0.0f, 100.0f, 1.0f), 2);
    // Equal forces favour the higher gear.
    type.gearRatios = {-3.0f, 0.0f, 2.0f, 2.0f};
    EXPECT_EQ(type.ChooseGear(0.0f, 0.0f, 1.0f), 2);
    // With 0.1 as the first argument the same tie goes to the lower gear.
    EXPECT_EQ(type.ChooseGear(0.1f, 0.0f, 1.0f), 1);
    // Without any gears the choice falls back to gear 1, so callers still get a forward gear.
    qzCarType none;
    EXPECT_EQ(none.ChooseGear(0.0f, 10.0f, 1.0f), 1);
}

TEST(Drivetrain, ResistanceOpposesTheVelocity) {
    qzCarType type;
    type.aeroFriction = 0.01f;
    type.rollFriction = 2.0f;
    const qzVector3 force = type.GetResistance({0.0f, 0.0f, 10.0f}, 0.04f, true);
    // The extra 0.04 adds to the type's own 0.01, and the air part grows with the square of the
    // speed: 10 x 10 x 0.05 = 5. Rolling adds 2 x 10 = 20, so the force is -25.
    EXPECT_FLOAT_EQ(force.z, -10.0f * 10.0f * 0.05f - 20.0f);
    // The speed is 5, and each component is scaled by it, which keeps the force exactly opposite
    // to the velocity. With the flag false the rolling part is left out.
    const qzVector3 sideways = type.GetResistance({3.0f, 0.0f, -4.0f}, 0.0f, false);
    EXPECT_FLOAT_EQ(sideways.x, -3.0f * 5.0f * 0.01f);
    EXPECT_FLOAT_EQ(sideways.z, 4.0f * 5.0f * 0.01f);
}

TEST(Drivetrain, GarageCurveAndEstimateShareOneRun) {
    qzCarType type;
    type.forwardGearCount = 5;
    type.gearRatios = {-3.2f, 0.0f, 3.3f, 2.1f, 1.5f, 1.15f, 0.9f};
    type.differentialRatio = 3.9f;
    type.transmissionEfficiency = 0.85f;
    type.torqueCurve = {0, 120, 170, 200, 220, 235, 240, 235, 220, 200, 170, 120, 60, 0};
    type.torqueScale = 1.0f;
    type.mass = 1200.0f;
    type.aeroFriction = 0.0004f;
    type.rollFriction = 0.5f;
    const qzCarSetup setup;
    auto statistics = std::make_unique<qzGarageStatistics>();
    type.SimulateAccelerationCurve(setup, *statistics);
    const qzPerformanceEstimate estimate = type.EstimatePerformance(setup);
    EXPECT_GT(statistics->times[0], 0.0f);
    // Both results come from the same final speed and differ only in the display factor, so their
    // ratio is fixed at 4/3 whatever the car.
    EXPECT_FLOAT_EQ(statistics->finalSpeed / estimate.finalSpeed, 0.36f / 0.27f);
    EXPECT_FLOAT_EQ(statistics->finalSpeed,
                    statistics->speeds[qzGarageStatistics::kSteps - 1] * 0.36f);
    // The larger display factor reaches every mark no later.
    for (int mark = 0; mark < 3; ++mark) {
        // A mark that was not reached is -1, which would make the comparison meaningless, so it is
        // skipped.
        if (estimate.times[mark] >= 0.0f) {
            EXPECT_LE(statistics->times[mark], estimate.times[mark]) << mark;
        }
    }
    // The first step runs at the 1000 rpm floor in the gear with the largest force there.
    EXPECT_GT(statistics->forces[0], 0.0f);
    // One step from rest is force / mass x 1/60 s. Nothing is subtracted for resistance, because
    // the car is not yet moving when the step begins.
    EXPECT_FLOAT_EQ(statistics->speeds[0], statistics->forces[0] / 1200.0f * (1.0f / 60.0f));

    // A type too weak to reach 100 reports -1 for every mark.
    type.torqueScale = 0.01f;
    // The statistics object is reused, so this also shows that a run overwrites the times left by
    // the one before.
    type.SimulateAccelerationCurve(setup, *statistics);
    for (float time : statistics->times) {
        EXPECT_EQ(time, -1.0f);
    }
}

}  // namespace
