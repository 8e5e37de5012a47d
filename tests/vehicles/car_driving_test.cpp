// The car driving on the demo track: accelerating, steering, braking, reversing, the gearbox
// and the driving operations, through recorded input sequences.
#include "model/physics/physics_library.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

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

float Heading(qzCar& car) {
    const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(car.GetQuaternion()));
    return std::atan2(forward.x, -forward.z);
}

class CarDriving : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        drive = std::make_unique<qzCarTestDrive>(u"Maps\\Demo.QZW");
        ASSERT_TRUE(drive->StartPlacement(start, startRotation));
    }
    void TearDown() override {
        drive.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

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

    std::filesystem::path previous_;
    std::unique_ptr<qzCarTestDrive> drive;
    qzVector3 start;
    qzQuaternion startRotation;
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

    // Steering turns the car one way, the other steering the other way.
    Hold(*car, Input(0.5f, 0.0f, 1.0f, car->gear), 30);
    const float turnedOneWay = std::remainder(Heading(*car) - straight, 6.2831853f);
    EXPECT_GT(std::fabs(turnedOneWay), 0.1f);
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
