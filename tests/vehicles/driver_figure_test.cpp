// The driver figure in the demo coupe on the demo track, headless: it sits at the seat, steers
// with the front wheels, plays its one-shots and looks, and falls out as a ragdoll when the
// rider comes off in a crash, to be put back three seconds later.
#include "vehicles/car/driver_figure.h"
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DriverFigure : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        car = drive->AddCar(u"Runner", start, startRotation);
        ASSERT_NE(car, nullptr);
        // Headless, the type takes no points from its model: the coupe's seat point by hand.
        qzCarType* type = CarTypeAt(FindCarTypeIndexByName(u"Runner", false));
        if (!type->hasDriverSeat) {
            type->driverSeat = {-7.2f, 13.2f, 5.0f};
            type->hasDriverSeat = true;
        }
        figure = CreateDriverFigure(car, u"Driver");
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(car->riderFigureId, figure->GetEntityId());
        Run(1.0f);  // settle on the wheels
    }

    void Run(float seconds) {
        const int steps = static_cast<int>(std::lround(seconds / drive->StepLength()));
        for (int i = 0; i < steps; ++i) {
            drive->Step();
        }
    }

    // The largest distance of a ragdoll body from the seat, and whether every body is finite.
    float FarthestFromSeat(bool& finite) const {
        float farthest = 0.0f;
        finite = true;
        for (const qzAnimatedDriver::RagdollPart& part : figure->Parts()) {
            if (part.body == nullptr) {
                continue;
            }
            const qzVector3 p = part.body->GetPosition();
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            farthest = std::max(farthest, Vector3Length(p - figure->seatPosition));
        }
        return farthest;
    }

    // A crash as the two-wheeler's rider feels it: the car moving at `speed`, then stopped dead.
    // The speed is gathered in steps of 45 a frame, each too small to throw the rider.
    void Crash(float speed) {
        const qzVector3 forward =
            Vector3Rotate({0.0f, 0.0f, -1.0f}, car->GetBodyMatrix(false, false, false));
        for (float v = 45.0f; v <= speed; v += 45.0f) {
            car->Body().SetLinearVel(forward * v);
            drive->Step();
        }
        car->Body().SetLinearVel(kZeroVector3);
        drive->Step();
    }

    ScopedVariable respawn{u"AllowRespawn", u"1"};
    qzCar* car = nullptr;
    qzAnimatedDriver* figure = nullptr;
};

TEST_F(DriverFigure, SitsAtTheSeatWithABodyForEveryBone) {
    // The demo driver's eight bones below the armature give seven parts with boxes and bodies.
    ASSERT_EQ(figure->Parts().size(), 7u);
    bool finite = false;
    EXPECT_LT(FarthestFromSeat(finite), 30.0f);
    EXPECT_TRUE(finite);
    EXPECT_FALSE(figure->ragdollActive);
    for (const auto& part : figure->Parts()) {
        ASSERT_NE(part.body, nullptr);
        EXPECT_FALSE(part.body->IsEnabled()) << part.bone->index;
    }
    const qzVector3 seat = figure->carTransform.TransformPoint(car->Type()->driverSeat);
    EXPECT_LT(Vector3Length(figure->seatPosition - seat), 0.01f);
    EXPECT_LT(Vector3Length(figure->figurePosition - seat), 0.01f);
}

TEST_F(DriverFigure, FallsOutAsARagdollOnlyInACrashAboveTheRiderSpeed) {
    car->twoWheeler = true;  // a scooter's rider: the rider falls in a crash
    car->riderCanFall = true;
    Run(0.2f);

    Crash(90.0f);  // below 100 units a second of change: the rider holds on
    EXPECT_TRUE(car->riderOn);
    EXPECT_FALSE(figure->ragdollActive);
    Run(0.5f);
    bool finite = false;
    EXPECT_LT(FarthestFromSeat(finite), 30.0f);

    Crash(400.0f);
    EXPECT_FALSE(car->riderOn);
    EXPECT_TRUE(figure->ragdollActive);
    EXPECT_FLOAT_EQ(figure->fallTimer, 3.0f);
    Run(1.0f);
    EXPECT_TRUE(figure->ragdollActive);
    const float away = FarthestFromSeat(finite);
    EXPECT_TRUE(finite);
    EXPECT_GT(away, 60.0f);
    for (const auto& part : figure->Parts()) {
        EXPECT_TRUE(part.body->IsEnabled());
    }

    // Three seconds after the fall the car is respawned and the rider is back on.
    Run(2.5f);
    EXPECT_TRUE(car->riderOn);
    EXPECT_FALSE(figure->ragdollActive);
    EXPECT_LT(FarthestFromSeat(finite), 30.0f);
    EXPECT_TRUE(finite);
}

TEST_F(DriverFigure, ARiderOffADestroyedCarStaysFallen) {
    car->riderOn = false;
    car->health = 0.0f;
    Run(4.0f);
    EXPECT_TRUE(figure->ragdollActive);
    EXPECT_FALSE(car->riderOn);
}

TEST_F(DriverFigure, SteeringPoseFollowsTheLeftFrontWheel) {
    const float angle = car->Type()->steeringAngle;
    ASSERT_GT(angle, 0.0f);
    const float duration = figure->AnimationAt(qzAnimatedDriver::SlowSteer)->GetDuration(false);
    ASSERT_GT(duration, 0.0f);
    struct Case {
        float wheel;
        float time;
    } cases[] = {{angle, duration}, {0.0f, duration * 0.5f}, {-angle, 0.0f}};
    for (const Case& c : cases) {
        car->wheelAngleLeft = c.wheel;
        car->throttle = 0.0f;
        float dt = 1.0f / 60.0f;
        SendMessageTo(figure, qzMessages::qzUpdate, &dt);
        ASSERT_FALSE(figure->PlayRecords().empty());
        const qzAnimationPlay& slow = figure->PlayRecords().front();
        EXPECT_EQ(slow.animation, figure->AnimationAt(qzAnimatedDriver::SlowSteer));
        EXPECT_NEAR(slow.startTime, c.time, 1e-4f) << c.wheel;
    }
}

TEST_F(DriverFigure, ThrottleBlendsFromSlowSteeringToSteeringAndBack) {
    float dt = 1.0f / 60.0f;
    auto only = [&](int32_t animation) {
        ASSERT_EQ(figure->PlayRecords().size(), 1u);
        EXPECT_EQ(figure->PlayRecords()[0].animation, figure->AnimationAt(animation));
        EXPECT_FLOAT_EQ(figure->PlayRecords()[0].weight, 1.0f);
    };
    for (int i = 0; i < 30; ++i) {
        car->throttle = 0.6f;
        SendMessageTo(figure, qzMessages::qzUpdate, &dt);
    }
    only(qzAnimatedDriver::Steer);
    car->throttle = 0.0f;
    SendMessageTo(figure, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(figure->PlayRecords().size(), 2u);  // both, while blending back
    for (int i = 0; i < 30; ++i) {
        car->throttle = 0.0f;
        SendMessageTo(figure, qzMessages::qzUpdate, &dt);
    }
    only(qzAnimatedDriver::SlowSteer);
}

TEST_F(DriverFigure, OneShotsAndLooksWaitForTheRunningOne) {
    figure->PlayHit();
    EXPECT_EQ(figure->actionAnimation, qzAnimatedDriver::Hit);
    EXPECT_GT(figure->actionTimeLeft, 0.0f);
    figure->PlaySpecialAction();  // ignored while the hit runs
    EXPECT_EQ(figure->actionAnimation, qzAnimatedDriver::Hit);

    // No race runs here: the first look waits on the cooldown of 5 s after construction.
    figure->LookLeft();
    EXPECT_EQ(figure->lookAnimation, -1);
    figure->lookCooldown = 0.0f;
    figure->LookLeft();
    EXPECT_EQ(figure->lookAnimation, qzAnimatedDriver::LookLeftAnimation);
    EXPECT_FLOAT_EQ(figure->lookCooldown, 1.5f);
    figure->lookTimeLeft = 0.0f;
    figure->LookRight();  // within the 1.5 s cooldown
    EXPECT_EQ(figure->lookAnimation, qzAnimatedDriver::LookLeftAnimation);
}

TEST_F(DriverFigure, AFigureBelowTheGroundTurnsTheCameraToTheTrackside) {
    qzCamModeOverrideRequest request;
    request.mode = 1;
    figure->figurePosition.y = 5.0f;
    SendMessageTo(figure, qzMessages::qzCamModeOverride, &request);
    EXPECT_EQ(request.mode, 1);
    figure->figurePosition.y = -1.0f;
    SendMessageTo(figure, qzMessages::qzCamModeOverride, &request);
    EXPECT_EQ(request.mode, 9);
    EXPECT_EQ(request.jumpAllowed, 0);
}

}  // namespace
