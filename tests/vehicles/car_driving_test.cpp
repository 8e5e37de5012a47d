// The car driving on the demo track: accelerating, steering, braking, reversing, the gearbox
// and the driving operations, through recorded input sequences.
#include "tests/vehicles/drive_fixture.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

qzCarInput Input(float throttle, float brake, float steering, int32_t gear,
                 float handbrake = 0.0f) {
    qzCarInput input;
    input.SetThrottle(throttle);
    input.SetBrake(brake);
    input.SetSteering(steering);
    input.SetGear(gear);
    input.SetAuxBrake(handbrake);
    return input;
}

bool Finite(const qzVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The car's forward speed (along its -z axis).
float ForwardSpeed(qzCar& car) {
    const qzMatrix rotation = QuaternionToMatrix(car.GetQuaternion());
    return -Vector3Dot(car.GetLinearVel(), MatrixAxisZ(rotation));
}

// The heading, growing as the car turns to its right (from -z towards -x, clockwise from above).
float Heading(qzCar& car) {
    const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(car.GetQuaternion()));
    return std::atan2(-forward.x, -forward.z);
}

class CarDriving : public DemoTrackDrive {
protected:
    qzCar* Spawn(const char16_t* type = u"Runner") {
        return drive->AddCar(type, start, startRotation);
    }
    // Steps the world with the record held.
    void Hold(qzCar& car, const qzCarInput& input, int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) {
            FeedCarInput(car, input);
            drive->Step();
            ASSERT_TRUE(Finite(car.GetPosition()));
            ASSERT_TRUE(Finite(car.GetLinearVel()));
        }
    }
};

TEST_F(CarDriving, AcceleratesShiftsUpSteersAndBrakes) {
    qzCar* car = Spawn();
    ASSERT_NE(car, nullptr);
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);  // settle on the wheels
    EXPECT_TRUE(car->IsOnGround());

    // Full throttle, the gearbox choosing.
    int32_t highest = 0;
    for (int32_t i = 0; i < 360; ++i) {
        Hold(*car, Input(1.0f, 0.0f, 0.0f, car->SelectGear(0.0f)), 1);
        highest = std::max(highest, car->gear);
    }
    const float fast = ForwardSpeed(*car);
    EXPECT_GT(fast, 250.0f);  // above 45 km/h after six seconds
    EXPECT_GT(highest, 1);
    EXPECT_GT(car->engineSpeed, 1000.0f);
    const float straight = Heading(*car);

    // Steering to the right turns the car to its right (towards -x), the other way back.
    Hold(*car, Input(0.5f, 0.0f, 1.0f, car->gear), 30);
    const float turnedOneWay = std::remainder(Heading(*car) - straight, 6.2831853f);
    EXPECT_GT(turnedOneWay, 0.1f);
    Hold(*car, Input(0.5f, 0.0f, -1.0f, car->gear), 60);
    const float turnedBack = std::remainder(Heading(*car) - straight, 6.2831853f);
    EXPECT_LT(turnedBack * turnedOneWay, turnedOneWay * turnedOneWay);

    // Braking stops it.
    Hold(*car, Input(0.0f, 1.0f, 0.0f, car->gear), 240);
    EXPECT_LT(std::fabs(ForwardSpeed(*car)), 5.0f);
    EXPECT_TRUE(car->IsOnGround());
}

TEST_F(CarDriving, ReverseGearDrivesBackwards) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    Hold(*car, Input(1.0f, 0.0f, 0.0f, -1), 120);
    EXPECT_LT(ForwardSpeed(*car), -30.0f);
    EXPECT_EQ(car->gear, -1);
}

TEST_F(CarDriving, TheHandbrakeMakesTheCarSlide) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    for (int32_t i = 0; i < 180; ++i) {
        Hold(*car, Input(1.0f, 0.0f, 0.0f, car->SelectGear(0.0f)), 1);
    }
    Hold(*car, Input(0.0f, 0.0f, 1.0f, car->gear, 1.0f), 60);
    EXPECT_GT(car->slideAmount, 0.9f);
    EXPECT_GT(std::fabs(car->driftAngle), 0.01f);
}

}  // namespace

namespace {

TEST_F(CarDriving, SteeringRatiosFollowTheGearAndTheGrip) {
    qzCar* car = Spawn();
    car->Body().SetQuaternion(qzQuaternion());  // facing -z
    struct Row {
        const char* what;
        qzVector3 direction;
        int32_t gear;
        float grip;
        float ratio;
    };
    const Row rows[] = {
        {"45 degrees right", {-1.0f, 0.0f, -1.0f}, 1, 1.0f, 0.7853982f},
        {"45 degrees left", {1.0f, 0.0f, -1.0f}, 1, 1.0f, -0.7853982f},
        {"square right", {-1.0f, 0.0f, 0.0f}, 1, 1.0f, 1.0f},
        {"behind right", {-1.0f, 0.0f, 3.0f}, 2, 1.0f, 1.0f},
        {"behind left", {1.0f, 0.0f, 3.0f}, 2, 1.0f, -1.0f},
        {"45 degrees, half grip", {-1.0f, 0.0f, -1.0f}, 1, 0.5f, 1.5707964f},
        {"square, half grip", {-1.0f, 0.0f, 0.0f}, 1, 0.5f, 2.0f},
        {"reverse mirrors", {-1.0f, 0.0f, -1.0f}, -1, 1.0f, -0.7853982f},
        {"neutral", {-1.0f, 0.0f, -1.0f}, 0, 1.0f, 0.0f},
        {"straight ahead", {0.0f, 0.0f, -1.0f}, 1, 1.0f, 0.0f},
        {"straight behind", {0.0f, 0.0f, 1.0f}, 1, 1.0f, 0.0f},
        {"no grip at all", {-1.0f, 0.0f, 0.0f}, 1, 0.0f, 1000.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        car->gear = row.gear;
        car->grip = row.grip;
        EXPECT_NEAR(car->GetSteeringRatio(row.direction), row.ratio, 1e-4f);
    }

    const float lock = car->Type()->steeringAngle;
    car->gear = 1;
    car->grip = 0.5f;
    EXPECT_NEAR(car->SteerTowards({-1.0f, 0.0f, 0.0f}), 1.0f, 1e-5f);  // ratio 2
    EXPECT_FLOAT_EQ(car->steering, 1.0f);
    EXPECT_FLOAT_EQ(car->wheelAngleLeft, lock);
    EXPECT_FLOAT_EQ(car->wheelAngleRight, lock);
    car->grip = 1.0f;
    const float x = std::tan(0.5f);  // ratio -0.5
    EXPECT_NEAR(car->SteerTowards({x, 0.0f, -1.0f}), 0.0f, 1e-5f);
    EXPECT_NEAR(car->steering, -0.5f, 1e-5f);
    EXPECT_NEAR(car->wheelAngleLeft, -0.5f * lock, 1e-5f);
}

TEST_F(CarDriving, TheGearboxKeepsItsGearInTheAirAndWhenDestroyed) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    for (int32_t i = 0; i < 300; ++i) {
        Hold(*car, Input(1.0f, 0.0f, 0.0f, car->SelectGear(0.0f)), 1);
    }
    const int32_t chosen = car->SelectGear(0.0f);
    EXPECT_GT(chosen, 1);
    car->gear = 1;
    // Two wheels off the ground: no shifting.
    car->WheelAt(0).contactValue = car->WheelAt(1).contactValue = 1.0f;
    EXPECT_EQ(car->SelectGear(0.0f), 1);
    car->WheelAt(1).contactValue = 0.0f;
    EXPECT_EQ(car->SelectGear(0.0f), chosen);
    car->health = 0.0f;
    EXPECT_EQ(car->SelectGear(0.0f), 1);
    EXPECT_FALSE(car->IsGroundedWithin(10.0f));
}

TEST_F(CarDriving, ACrashSpinsForHalfASecondAndEndsInARespawnCountdown) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    car->crashTimer = 8.0f;
    car->crashAxis = {0.0f, 1.0f, 0.0f};
    const float dt = 1.0f / 60.0f;
    int32_t torqueSteps = 0;
    float seconds = 0.0f;
    while (car->crashTimer > 0.0f && seconds < 10.0f) {
        if (car->crashTimer - 2.0f * dt > 7.0f) {
            ++torqueSteps;
        }
        drive->World().StepPhysics(dt);  // the update runs the crash step
        seconds += dt;
        const qzVector3 spin = car->Body().GetAngularVel();
        EXPECT_LE(std::fabs(spin.y), 8.0f + 1e-3f);
    }
    EXPECT_NEAR(static_cast<float>(torqueSteps) * dt, 0.5f, 2.0f * dt);
    EXPECT_NEAR(seconds, 4.0f, 2.0f * dt);
    // Started at 0.1 when the crash ended; the same update counted it down once.
    EXPECT_NEAR(car->respawnCountdown, 0.1f - dt, 1e-5f);
    EXPECT_EQ(car->creditedCarId, car->GetEntityId());
}

TEST_F(CarDriving, DriftSettlesAtTwiceTheLockWithFullSlideAndDecaysWithout) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    const float lock = car->Type()->steeringAngle;
    // Full slide, the left wheel at full lock, ten seconds of steps (the body kept still).
    qzVector3 position = car->GetPosition();
    qzQuaternion rotation = car->GetQuaternion();
    for (int32_t i = 0; i < 600; ++i) {
        car->steering = 1.0f;
        car->handbrake = 1.0f;
        car->throttle = 0.0f;
        car->slideAmount = 1.0f;
        qzVector3 v;
        car->DriveStep(1.0f / 60.0f, position, rotation, v, kZeroVector3);
        car->slideAmount = 1.0f;
    }
    EXPECT_NEAR(car->driftAngle, 2.0f * lock, 0.01f);
    EXPECT_NEAR(car->wheelAngleLeft, lock, 1e-4f);
    car->handbrake = 0.0f;
    for (int32_t i = 0; i < 600; ++i) {
        car->slideAmount = 0.0f;
        qzVector3 v;
        car->DriveStep(1.0f / 60.0f, position, rotation, v, kZeroVector3);
    }
    EXPECT_NEAR(car->driftAngle, 0.0f, 0.01f);
}

// A car thrown off a tyre stack leaves it rolled over and spinning. Sideways sliding is damped
// along the car's across axis, which then points partly up: taken as it is, the damping turned
// the spin into lift and the car climbed 120 units into the air. Whether the car counts as on
// the ground (a race driver counts it so for half a second after its wheels leave) changes
// nothing: only gravity changes its vertical speed.
TEST_F(CarDriving, ARolledSpinningCarInTheAirNeverGainsVerticalSpeed) {
    // Each way of spinning, with the car's own contact threshold and the race driver's.
    const struct {
        float threshold, spin;
    } cases[] = {{0.15f, 7.8f}, {0.15f, -7.8f}, {0.5f, 7.8f}, {0.5f, -7.8f}};
    constexpr int kCases = static_cast<int>(std::size(cases));
    std::vector<qzCar*> cars;
    for (int i = 0; i < kCases; ++i) {
        cars.push_back(Spawn());
    }
    Hold(*cars[0], Input(0.0f, 0.0f, 0.0f, 1), 10);
    const qzQuaternion rolled =
        QuaternionMultiply(startRotation, QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 0.6f));
    const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(rolled));
    std::vector<float> vertical(static_cast<size_t>(kCases));
    for (int i = 0; i < kCases; ++i) {
        qzCar& car = *cars[static_cast<size_t>(i)];
        car.wheelContactThreshold = cases[i].threshold;
        // Far enough apart and above the road that nothing touches.
        car.Body().SetPose(start + qzVector3{0.0f, 400.0f + 200.0f * static_cast<float>(i), 0.0f},
                           rolled);
        car.Body().SetLinearVel(forward * 400.0f);
        car.Body().SetAngularVel({0.0f, cases[i].spin, 0.0f});
        for (int w = 0; w < 4; ++w) {
            car.WheelAt(w).contactValue = 0.0f;  // it has just left the ground
        }
        vertical[static_cast<size_t>(i)] = car.GetLinearVel().y;
    }
    for (int step = 0; step < 30; ++step) {
        for (qzCar* car : cars) {
            FeedCarInput(*car, Input(0.0f, 0.0f, 0.0f, 1));
        }
        drive->Step();
        for (int i = 0; i < kCases; ++i) {
            const float now = cars[static_cast<size_t>(i)]->GetLinearVel().y;
            ASSERT_LE(now, vertical[static_cast<size_t>(i)] + 1e-3f)
                << "contact threshold " << cases[i].threshold << ", spin " << cases[i].spin
                << ", step " << step;
            vertical[static_cast<size_t>(i)] = now;
        }
    }
}

// A hard knock drives the car deep into the road; pushing it out in one step threw it up at
// 44 units a second, 1.8 units above its ride height. The road lets it out slowly, and the car
// rises back to its ride height without overshooting.
TEST_F(CarDriving, ACarKnockedDeepIntoTheRoadComesOutWithoutBeingThrownUp) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 60);
    const qzVector3 resting = car->GetPosition();
    car->Body().SetPose(resting - qzVector3{0.0f, 2.5f, 0.0f}, car->GetQuaternion());
    car->Body().SetLinearVel(kZeroVector3);
    float fastest = 0.0f;
    float highest = -1e9f;
    for (int step = 0; step < 60; ++step) {
        Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 1);
        fastest = std::max(fastest, car->GetLinearVel().y);
        highest = std::max(highest, car->GetPosition().y);
    }
    EXPECT_LE(fastest, 25.0f);
    EXPECT_LT(highest, resting.y + 1.0f);
    EXPECT_NEAR(car->GetPosition().y, resting.y, 0.5f);
}

TEST_F(CarDriving, LimitsAndBrakingByForwardSpeed) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    qzVector3 position = car->GetPosition();
    qzQuaternion rotation = car->GetQuaternion();
    car->Body().SetAngularVel({20.0f, -20.0f, 9.0f});
    qzVector3 v{900.0f, -700.0f, 4000.0f};
    car->brake = 0.0f;
    car->throttle = 0.0f;
    car->DriveStep(1.0f / 60.0f, position, rotation, v, kZeroVector3);
    EXPECT_LE(v.z, 1500.0f);
    EXPECT_GE(v.y, -500.0f);
    EXPECT_LE(v.x, 500.0f);
    const qzVector3 spin = car->Body().GetAngularVel();
    EXPECT_FLOAT_EQ(spin.x, 8.0f);
    EXPECT_FLOAT_EQ(spin.y, -8.0f);
    EXPECT_LE(spin.z, 8.0f);

    // Slow: braking scales the forward velocity (0.125 of coasting, plus the brake).
    for (auto [brake, factor] : {std::pair{0.0f, 0.875f}, {0.5f, 0.375f}, {1.0f, 0.0f}}) {
        car->brake = brake;
        v = {0.0f, 0.0f, 8.0f};
        car->DriveStep(1.0f / 60.0f, position, rotation, v, kZeroVector3);
        EXPECT_NEAR(v.z, 8.0f * factor, 1e-4f) << brake;
    }
    // Fast: a force does the braking, the velocity is left.
    car->brake = 1.0f;
    v = {0.0f, 0.0f, 100.0f};
    car->DriveStep(1.0f / 60.0f, position, rotation, v, kZeroVector3);
    EXPECT_FLOAT_EQ(v.z, 100.0f);
}

}  // namespace

namespace {

// The track distance of the point of the centre line nearest to the position, searched
// around the last one.
float Progress(const qzVector3& position, float last) {
    float best = last;
    float bestDistance = 1e30f;
    for (float d = last - 100.0f; d <= last + 400.0f; d += 5.0f) {
        const qzVector3 offset = DemoTrackPoint(d).position - position;
        const float distance = offset.x * offset.x + offset.z * offset.z;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = d;
        }
    }
    return best;
}

TEST_F(CarDriving, DrivesALapOfTheDemoTrackOnTheRoad) {
    qzCar* car = Spawn();
    Hold(*car, Input(0.0f, 0.0f, 0.0f, 1), 30);
    const float length = DemoTrackLength();
    float progress = 0.0f;
    float nearest = 1e30f;
    for (float d = 0.0f; d < length; d += 10.0f) {
        const qzVector3 offset = DemoTrackPoint(d).position - car->GetPosition();
        if (Vector3LengthSquared(offset) < nearest) {
            nearest = Vector3LengthSquared(offset);
            progress = d;
        }
    }
    const float first = progress;
    float widest = 0.0f;
    int32_t step = 0;
    for (; step < 60 * 120 && progress < first + length; ++step) {
        progress = Progress(car->GetPosition(), progress);
        const TrackPoint here = DemoTrackPoint(progress);
        const qzVector3 offset = car->GetPosition() - here.position;
        widest = std::max(widest, std::fabs(Vector3Dot(offset, here.inside)));
        ASSERT_LT(widest, 120.0f) << "off the road at " << progress << " of " << length;

        const qzVector3 target = DemoTrackPoint(progress + 350.0f).position - car->GetPosition();
        const float speed = ForwardSpeed(*car);
        const qzCarInput input =
            Input(speed < 400.0f ? 1.0f : 0.0f, speed > 450.0f ? 1.0f : 0.0f,
                  std::clamp(car->GetSteeringRatio(target), -1.0f, 1.0f), car->SelectGear(0.0f));
        Hold(*car, input, 1);
    }
    EXPECT_GE(progress, first + length) << "after " << step << " steps";
    EXPECT_LT(widest, 120.0f);
    EXPECT_TRUE(car->IsOnGround());
    EXPECT_EQ(car->crashTimer, 0.0f);
    EXPECT_FLOAT_EQ(car->health, car->maxHealth);
}

}  // namespace
