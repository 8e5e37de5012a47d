// The car's camera answers on the demo track: the settings record for a mode (by modulo,
// height values in the air, speed blend, steering roll, shake decay), the crash and death
// overrides, the orientation it reports and the edit request.
#include "foundation/property_list.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// Each test edits the type's camera records in place and then sends the car a message whose
// structure is both question and answer: the car fills in the record or request it is handed.
class CarCamera : public DemoTrackCarTest {
protected:
    void SetUp() override {
        DemoTrackCarTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        type = Type(u"Runner");
        ASSERT_NE(type, nullptr);
        // The records belong to the type, not to the car, so a copy is kept for TearDown to put
        // back whatever a test resizes or overwrites.
        savedCameras_ = type->cameras;
        car = SpawnAtStart(u"Runner");
    }
    void TearDown() override {
        // The type is still null when SetUp stopped early; there is nothing to restore then.
        if (type != nullptr) {
            type->cameras = savedCameras_;
        }
        // The variable is global and would otherwise carry the orientation test's last value, 1,
        // into later tests.
        g_Variables.Set(u"ForceFlatCamera", u"", true);
        DemoTrackCarTest::TearDown();
    }

    void SetAllWheelsAirborneFor(float seconds) {
        for (int i = 0; i < qzCar::kWheels; ++i) {
            // contactValue counts the seconds since the wheel last touched, so 0 puts every wheel
            // on the ground.
            car->WheelAt(i).contactValue = seconds;
        }
    }

    qzCarType* type = nullptr;
    qzCar* car = nullptr;

private:
    std::vector<qzCamMode> savedCameras_;
};

TEST_F(CarCamera, TheModeIndexWrapsOverTheTypesRecords) {
    type->cameras.resize(3);
    for (int i = 0; i < 3; ++i) {
        // Position.z serves as a label: 0, 10 or 20 tells which record was copied into the answer.
        type->cameras[static_cast<size_t>(i)].Position = {0.0f, 0.0f,
                                                          10.0f * static_cast<float>(i)};
    }
    struct Row {
        int32_t mode;
        float z;  // the Position.z of the record chosen
    };
    // With three records, mode 7 gives 7 % 3 = 1 and mode 13 gives 13 % 3 = 1, so both read z =
    // 10.
    for (const Row& row : {Row{0, 0.0f}, Row{2, 20.0f}, Row{7, 10.0f}, Row{13, 10.0f}}) {
        qzCamMode record;
        record.Mode = row.mode;
        SendMessageTo(car, qzMessages::qzCamMode, &record);
        EXPECT_FLOAT_EQ(record.Position.z, row.z) << row.mode;
        EXPECT_FLOAT_EQ(record.RumbleScale, 1.0f);
    }
}

TEST_F(CarCamera, HeightValuesTakeEffectOnlyWhenEveryWheelHasBeenOffTheGround) {
    type->cameras[0].Data[0].Height = 4.0f;
    type->cameras[0].Data[1].Height = 8.0f;
    struct Row {
        float airborne[4];  // seconds since each wheel touched
        float factor;
    };
    // The wheel that touched last decides. The rows fit its time less 0.05 s, held between 0 and
    // 1: 0.55 gives 0.5, so the heights 4 and 8 become 2 and 4, while 0.04 gives 0 however long
    // the other three have been in the air.
    for (const Row& row :
         {Row{{0.0f, 2.0f, 2.0f, 2.0f}, 0.0f}, Row{{2.0f, 2.0f, 2.0f, 2.0f}, 1.0f},
          Row{{0.55f, 0.6f, 2.0f, 2.0f}, 0.5f}, Row{{0.04f, 2.0f, 2.0f, 2.0f}, 0.0f}}) {
        for (int i = 0; i < qzCar::kWheels; ++i) {
            car->WheelAt(i).contactValue = row.airborne[i];
        }
        qzCamMode record;
        SendMessageTo(car, qzMessages::qzCamMode, &record);
        EXPECT_NEAR(record.Data[0].Height, 4.0f * row.factor, 1e-5f);
        EXPECT_NEAR(record.Data[1].Height, 8.0f * row.factor, 1e-5f);
    }
}

TEST_F(CarCamera, SpeedBlendSteeringRollAndShake) {
    qzCamMode& settings = type->cameras[0];
    settings.Vel0 = 50.0f;
    settings.Vel1 = 50.0f;
    settings.Data[0].RotateAngle = 0.2f;
    settings.Data[1].RotateAngle = 0.6f;
    settings.Data[0].ShockLerp = 0.25f;
    settings.Data[1].ShockLerp = 0.75f;
    SetAllWheelsAirborneFor(0.0f);
    car->wheelAngleLeft = 0.5f;
    struct Row {
        float speed;
        float blend;
    };
    // Vel0 equal to Vel1: at or below it 0, above it 1, and no division.
    for (const Row& row : {Row{0.0f, 0.0f}, Row{50.0f, 0.0f}, Row{50.5f, 1.0f}}) {
        car->Body().SetLinearVel({row.speed, 0.0f, 0.0f});
        // Every request lowers the stored shake, so it is set back to 1 for each row; otherwise
        // the second row would start from what the first one left.
        car->collisionShake = 1.0f;
        qzCamMode record;
        SendMessageTo(car, qzMessages::qzCamMode, &record);
        EXPECT_FLOAT_EQ(record.Blend, row.blend) << row.speed;
        // The roll is the blended RotateAngle times the wheel angle of 0.5: 0.2 x 0.5 = 0.1 rad at
        // blend 0 and 0.6 x 0.5 = 0.3 rad at blend 1.
        const float angle = (0.2f + 0.4f * row.blend) * 0.5f;
        const qzQuaternion roll = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, angle);
        EXPECT_NEAR(record.Turn.z, roll.z, 1e-6f);
        EXPECT_NEAR(record.Turn.w, roll.w, 1e-6f);
        // The shake decays here, by the blended rate.
        const float kept = 1.0f - (0.25f + 0.5f * row.blend);
        EXPECT_FLOAT_EQ(record.Shock, kept);
        // The request also writes the decayed value back to the car: 0.75 at blend 0, 0.25 at
        // blend 1. Asking twice in one frame would therefore decay the shake twice.
        EXPECT_FLOAT_EQ(car->collisionShake, kept);
    }
    // Between the speeds the blend is linear.
    settings.Vel1 = 150.0f;
    // The motion is now along z instead of x, and the blend is (100 - 50) / (150 - 50) = 0.5, so
    // it does not hang on the x component alone.
    car->Body().SetLinearVel({0.0f, 0.0f, 100.0f});
    qzCamMode record;
    SendMessageTo(car, qzMessages::qzCamMode, &record);
    EXPECT_NEAR(record.Blend, 0.5f, 1e-5f);
}

TEST_F(CarCamera, CrashAndDeathForceTheTracksideCamera) {
    struct Row {
        const char* what;
        float crashTimer;
        float health;
        int32_t modeIn;
        int32_t mode;
        uint8_t far;
        uint8_t locks;
        float fov;
    };
    const float untouched = 1.25f;
    // The inputs 7, 5 and 1.25 are markers: where a row expects them back, the override must leave
    // the field alone. A crash sets all the fields, with a field of view of 15 degrees in radians,
    // but keeps mode 13, and jumpNow is 1 only for the longer crash timer. Death changes the mode
    // and clears the two locks, leaving jumpNow and fov as they came.
    const Row rows[] = {
        {"crash", 10.0f, 500.0f, 0, 9, 1, 1, 0.2617994f},
        {"short crash", 2.0f, 500.0f, 3, 9, 0, 1, 0.2617994f},
        {"crash seen from outside", 10.0f, 500.0f, 13, 13, 1, 1, 0.2617994f},
        {"dead", 0.0f, 0.0f, 0, 9, 7, 0, untouched},
        {"alive", 0.0f, 500.0f, 2, 2, 7, 5, untouched},
    };
    for (const Row& row : rows) {
        car->crashTimer = row.crashTimer;
        car->health = row.health;
        qzCamModeOverrideRequest request;
        request.mode = row.modeIn;
        request.jumpNow = 7;
        request.jumpAllowed = 5;
        request.collide = 5;
        request.fov = untouched;
        // The return value tells whether a car answered: 1 here, and 0 below for an id that
        // belongs to no entity.
        EXPECT_EQ(SendCamModeOverrideTo(context.manager, car->GetEntityId(), &request, 0), 1);
        EXPECT_EQ(request.mode, row.mode) << row.what;
        EXPECT_EQ(request.jumpNow, row.far) << row.what;
        EXPECT_EQ(request.jumpAllowed, row.locks) << row.what;
        EXPECT_EQ(request.collide, row.locks) << row.what;
        EXPECT_FLOAT_EQ(request.fov, row.fov) << row.what;
    }
    qzCamModeOverrideRequest nobody;
    EXPECT_EQ(SendCamModeOverrideTo(context.manager, 987654, &nobody, 0), 0);
}

TEST_F(CarCamera, TheOrientationFollowsTheBodyAndItsLevelHeading) {
    const qzQuaternion tilted = QuaternionMultiply(
        QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 0.3f), QuaternionFromAxisAngle(kWorldUp, 0.8f));
    car->Body().SetQuaternion(tilted);
    car->Body().SetLinearVel({3.0f, 0.0f, -4.0f});
    // Five units along the car's own negative z: turned into the world, this must have length 5
    // and point straight against the body's z axis, which gives the dot product of -5 below.
    car->smoothedLocalVelocity = {0.0f, 0.0f, -5.0f};
    for (const char16_t* flat : {u"0", u"1"}) {
        g_Variables.Set(u"ForceFlatCamera", flat, true);
        qzCamOrientationRequest request;
        SendMessageTo(car, qzMessages::qzCamOrientation, &request);
        EXPECT_EQ(request.position, car->GetPosition());
        EXPECT_EQ(request.direction, qzVector3(3.0f, 0.0f, -4.0f));
        const qzVector3 bodyZ = MatrixAxisZ(QuaternionToMatrix(car->GetQuaternion()));
        EXPECT_NEAR(request.attached.w, car->GetQuaternion().w, 1e-6f);
        const qzVector3 headingZ = MatrixAxisZ(QuaternionToMatrix(request.detached));
        qzVector3 expected = bodyZ;
        if (flat[0] == u'1') {
            // The flat camera drops the vertical part of the heading. That shortens the vector, so
            // it has to be normalized before the dot product can be compared with 1.
            expected.y = 0.0f;
        }
        Vector3Normalize(expected);
        EXPECT_NEAR(Vector3Dot(headingZ, expected), 1.0f, 1e-4f) << (flat[0] == u'1');
        // The motion offset is the smoothed local velocity turned into the world.
        const qzVector3 motion{request.unused[0], request.unused[1], request.unused[2]};
        EXPECT_NEAR(Vector3Length(motion), 5.0f, 1e-4f);
        EXPECT_NEAR(Vector3Dot(motion, bodyZ), -5.0f, 1e-4f);
    }
}

TEST_F(CarCamera, EditRequestsNameOnlyRecordsTheTypeHas) {
    qzCamEditRequest request;
    request.mode = 1;
    SendMessageTo(car, qzMessages::qzCamEdit, &request);
    // The answer points into the type's own vector, so an edit through it changes the type itself,
    // and resizing the vector would leave the pointer dangling.
    EXPECT_EQ(request.record, &type->cameras[1]);
    qzCamEditRequest past;
    // The first index past the end gives null; unlike the camera mode above, an edit index does
    // not wrap round.
    past.mode = static_cast<int32_t>(type->cameras.size());
    SendMessageTo(car, qzMessages::qzCamEdit, &past);
    EXPECT_EQ(past.record, nullptr);
}

}  // namespace
