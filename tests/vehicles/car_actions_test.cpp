// Action objects acting on a car, its unique special and the ammunition of players' cars.
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class CarActions : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        car = drive->AddCar(u"Runner", start, startRotation);
        other = drive->AddCar(u"Hauler", start + qzVector3{0.0f, 0.0f, 200.0f}, startRotation);
        ASSERT_NE(car, nullptr);
        ASSERT_NE(other, nullptr);
    }
    qzCar* car = nullptr;
    qzCar* other = nullptr;
};

TEST_F(CarActions, EachKindSetsItsTimerOnceWhileItRuns) {
    const struct {
        int32_t kind;
        float qzCar::*timer;
        float value;
    } cases[] = {
        {0, &qzCar::spinValue, 1.0f},      {1, &qzCar::delayTimer, 1.0f},
        {2, &qzCar::steerJoltTimer, 1.0f}, {3, &qzCar::hitTimer, -1.0f},  // the type's "Hit" "Time"
        {4, &qzCar::wobbleTimer, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const float expected = c.value >= 0.0f ? c.value : car->Type()->hitTime;
        car->HandleAction(c.kind, 0);
        EXPECT_EQ(car->*c.timer, expected);
        car->*c.timer = 0.25f;  // still running: a second action changes nothing
        car->HandleAction(c.kind, 0);
        EXPECT_EQ(car->*c.timer, 0.25f);
    }
    EXPECT_EQ(car->shownSpin, 1.0f);
    EXPECT_TRUE(car->steerJoltValue == 1.0f || car->steerJoltValue == -1.0f);
    EXPECT_GE(car->wobblePhase, 0.0f);
    EXPECT_LE(car->wobblePhase, 6.2832f);
}

// The spin turns the drawn body once round as the value runs from 1 down to 0, about the type's
// axis; a type without an axis range is drawn as it stands.
TEST_F(CarActions, TheSpinTurnsTheDrawnBodyAboutTheTypesAxis) {
    qzCarType* type = const_cast<qzCarType*>(car->Type());
    const qzVector3 savedMin = type->spinAxisMin;
    const qzVector3 savedMax = type->spinAxisMax;
    const struct {
        qzVector3 axis;
        float spin;
        float degrees;  // between the drawn and the physical forward directions
    } cases[] = {
        {{0.0f, 1.0f, 0.0f}, 0.25f, 90.0f}, {{0.0f, 2.0f, 0.0f}, 0.5f, 180.0f},
        {{0.0f, 1.0f, 0.0f}, 1.0f, 0.0f},   {{0.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
        {{0.0f, 1.0f, 0.0f}, -0.1f, 0.0f},  {{0.0f, 0.0f, 0.0f}, 0.25f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spin);
        type->spinAxisMin = type->spinAxisMax = c.axis;
        car->spinValue = c.spin;
        const qzMatrix drawnMatrix = car->GetBodyMatrix(true, false, false);
        const qzMatrix bodyMatrix = QuaternionToMatrix(car->GetQuaternion());
        const qzVector3 drawn = Vector3Rotate({0.0f, 0.0f, -1.0f}, drawnMatrix);
        const qzVector3 body = Vector3Rotate({0.0f, 0.0f, -1.0f}, bodyMatrix);
        const float cosine = std::clamp(Vector3Dot(drawn, body), -1.0f, 1.0f);
        EXPECT_NEAR(std::acos(cosine) * 180.0f / 3.14159265f, c.degrees, 0.1f);
        // About the car's own up axis: the drawn body does not tilt.
        const qzVector3 up = Vector3Rotate({0.0f, 1.0f, 0.0f}, drawnMatrix) -
                             Vector3Rotate({0.0f, 1.0f, 0.0f}, bodyMatrix);
        EXPECT_LT(Vector3Length(up), 1e-4f);
    }
    type->spinAxisMin = savedMin;
    type->spinAxisMax = savedMax;
    car->spinValue = 0.0f;
}

TEST_F(CarActions, ACarSourceTakesARecentSourceSlotOthersNone) {
    car->delayTimer = 0.5f;  // a running action: its source is still recorded
    EXPECT_EQ(car->HandleAction(1, other->GetEntityId()), 0);
    EXPECT_EQ(car->recentSourceIds[0], other->GetEntityId());
    EXPECT_EQ(car->recentSourceTimers[0], 5.0f);
    EXPECT_EQ(car->delayTimer, 0.5f);
    EXPECT_EQ(car->HandleAction(1, other->GetEntityId()), 0);  // the same slot again
    EXPECT_EQ(car->HandleAction(1, 0), -1);
    // Three slots, all running: the one with the smallest timer goes.
    car->recentSourceIds[1] = 77;
    car->recentSourceTimers[1] = 1.0f;
    car->recentSourceIds[2] = 78;
    car->recentSourceTimers[2] = 3.0f;
    car->recentSourceIds[0] = 79;
    EXPECT_EQ(car->HandleAction(1, other->GetEntityId()), 1);
}

TEST_F(CarActions, TheUniqueSpecialSpendsItsChargeOnlyWhenItIsReady) {
    const qzCarType* type = car->Type();
    car->specialCharge = type->specialRequired;
    car->specialCooldown = 0.0f;
    qzCarInput input;
    input.SetWord(1u << 23);
    car->OnCarInput(&input);
    EXPECT_EQ(car->specialCharge, type->specialRequired - type->specialCost);
    EXPECT_EQ(car->specialCooldown, type->specialRechargeTime);
    if (type->specialActionKind == 0) {
        EXPECT_EQ(car->ramTimer, type->uniqueRamDuration);
    }
    // Cooling down: nothing.
    car->specialCooldown = 1.0f;
    const int32_t charge = car->specialCharge;
    car->OnCarInput(&input);
    EXPECT_EQ(car->specialCharge, charge);
}

TEST_F(CarActions, UnlimitedAmmunitionIsForPlayersCarsOnly) {
    ScopedVariable unlimited(u"UnlimitedAmmo", u"1");
    qzCarInput input;
    car->OnCarInput(&input);
    EXPECT_EQ(car->ammo[0], 0);
    drive->Level().players.push_back({nullptr, car->GetEntityId()});
    car->OnCarInput(&input);
    EXPECT_EQ(car->ammo[0], 999);
    EXPECT_EQ(car->ammo[1], 333);
    EXPECT_EQ(car->ammo[2], 100);
    drive->Level().players.clear();
}

}  // namespace
