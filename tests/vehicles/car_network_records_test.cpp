// The driving input record and the network state record: packing, reading back, and how a car
// applies a received state (smoothing, snapping, latency, health and damage shake).
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// A fresh record is checked first, then rows of packed values against exact bytes, then single
// setters on a record of all ones, where a setter that spills into neighbouring bits would show.
TEST(CarInputRecord, PacksAndReadsBackAsTheWireLayoutSays) {
    const qzCarInput fresh;
    EXPECT_EQ(fresh.bytes[3], 8);
    // The steering byte starts at 0, and (0 - 128) / 127 is -1.0079, slightly past full lock.
    // SetSteering does not produce that byte: the rows with -1 and -3 both pack as 1.
    EXPECT_NEAR(fresh.GetSteering(), -1.0078740f, 1e-6f);
    EXPECT_EQ(fresh.GetGear(), -1);
    EXPECT_TRUE(fresh.InputType());
    EXPECT_EQ(fresh.GetThrottle(), 0.0f);

    struct Row {
        const char* what;
        float throttle, brake, steering;
        int32_t gear;
        uint8_t byte0, byte1, byte2, byte3;
        float readThrottle, readSteering;
        int32_t readGear;
    };
    // Throttle is stored in fifteenths up to 4 and brake in sevenths, both cut down to a whole
    // step: 4.5 is held to 60, and half brake, 3.5, becomes 3. Steering is 128 plus 127 times the
    // value, so 0.5 gives 191 and reads back as 63/127. Gear is held to -1..6 and stored plus one
    // in the low three bits, beside a bit worth 8 that stays set.
    const Row rows[] = {
        {"full", 1.0f, 0.0f, 1.0f, 1, 15, 0, 255, 10, 1.0f, 1.0f, 1},
        {"throttle past 4", 4.5f, 0.0f, -1.0f, 6, 60, 0, 1, 15, 4.0f, -1.0f, 6},
        {"half brake", 0.0f, 0.5f, 0.0f, 0, 0, 3, 128, 9, 0.0f, 0.0f, 0},
        {"reverse", 2.0f, 1.0f, 0.5f, -1, 30, 7, 191, 8, 2.0f, 63.0f / 127.0f, -1},
        {"gear past 6", 0.0f, 0.0f, 3.0f, 9, 0, 0, 255, 15, 0.0f, 1.0f, 6},
        {"negative throttle", -1.0f, -1.0f, -3.0f, -5, 0, 0, 1, 8, 0.0f, -1.0f, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qzCarInput input;
        input.SetThrottle(row.throttle);
        input.SetBrake(row.brake);
        input.SetSteering(row.steering);
        input.SetGear(row.gear);
        EXPECT_EQ(input.bytes[0], row.byte0);
        EXPECT_EQ(input.bytes[1], row.byte1);
        EXPECT_EQ(input.bytes[2], row.byte2);
        EXPECT_EQ(input.bytes[3], row.byte3);
        EXPECT_FLOAT_EQ(input.GetThrottle(), row.readThrottle);
        EXPECT_FLOAT_EQ(input.GetSteering(), row.readSteering);
        EXPECT_EQ(input.GetGear(), row.readGear);
    }

    // Each setter changes its own bits only.
    qzCarInput all;
    for (uint8_t& b : all.bytes) {
        b = 0xFF;
    }
    all.SetBrake(0.0f);
    EXPECT_EQ(all.bytes[1], 0xF8);
    // The bits above the low three are already ones, so a full SetAuxBrake must leave the byte
    // alone; a change would mean it had touched the bits SetBrake just cleared.
    all.SetAuxBrake(1.0f);
    EXPECT_EQ(all.bytes[1], 0xF8);
    all.SetThrottle(0.0f);
    EXPECT_EQ(all.bytes[0], 0xC0);
    // Gear 0 is stored as 1, so the low three bits become 001 and the five above them stay set:
    // 0xF9.
    all.SetGear(0);
    EXPECT_EQ(all.bytes[3], 0xF9);
    EXPECT_EQ(all.TargetId(), 0xFFFFFu);
    // Bits the packing never makes read back within its range.
    qzCarInput wild;
    // All six throttle bits set would read as 63 / 15 = 4.2, so the getter has to apply the limit
    // of 4 as well as the setter.
    wild.bytes[0] = 0x3F;
    EXPECT_FLOAT_EQ(wild.GetThrottle(), 4.0f);

    qzCarInput a;
    qzCarInput b;
    EXPECT_TRUE(InputEquals(a, b));
    // Byte 7 lies outside the four bytes the rows check, so equality must cover more than
    // throttle, brake, steering and gear.
    b.bytes[7] = 1;
    EXPECT_FALSE(InputEquals(a, b));
}

TEST(CarStateRecord, VelocitiesRotationAndTheZeroVector) {
    qzCarData data;
    PackLinearVelocity(data, kZeroVector3);
    EXPECT_EQ(data.linearDir[0], 0);
    EXPECT_EQ(data.linearDir[1], 0);
    EXPECT_EQ(data.linearDir[2], 0);
    EXPECT_EQ(data.linearSpeed, 0);
    EXPECT_EQ(data.GetLinearVelocity(), kZeroVector3);

    // The speed is 500 and the direction (0.6, 0, -0.8). Times 127 that is 76.2 and -101.6, cut
    // towards zero. Reading must normalise the direction again: -101 / 127 * 500 would be -397.6,
    // outside the tolerance of 2.
    PackLinearVelocity(data, {300.0f, 0.0f, -400.0f});
    EXPECT_EQ(data.linearDir[0], 76);
    EXPECT_EQ(data.linearDir[2], -101);
    const qzVector3 back = data.GetLinearVelocity();
    EXPECT_NEAR(back.x, 300.0f, 2.0f);
    EXPECT_NEAR(back.z, -400.0f, 2.0f);

    // A direction that reads as zero with a speed: straight ahead.
    data.linearDir[0] = data.linearDir[1] = data.linearDir[2] = 0;
    data.linearSpeed = 0x5640;  // 100 as a half float
    EXPECT_EQ(data.GetLinearVelocity(), qzVector3(0.0f, 0.0f, -100.0f));
    // Speeds the wire may carry but no car reaches are held to the car's limits.
    data.linearSpeed = 0x7C00;  // infinity
    // The direction bytes are still zero, so the whole speed lands in z.
    EXPECT_TRUE(std::isfinite(data.GetLinearVelocity().z));

    PackAngularVelocity(data, {0.0f, 2.5f, 0.0f});
    EXPECT_NEAR(data.GetAngularVelocity().y, 2.5f, 0.01f);

    PackQuaternionBytes(data, qzQuaternion());
    EXPECT_EQ(data.rotation[3], 127);
    EXPECT_EQ(data.GetRotation(), qzQuaternion());
    // One radian gives y = 0.479 and w = 0.878, stored as whole 127ths, so a component can be off
    // by nearly 0.008; hence the tolerance of 0.01.
    const qzQuaternion turn = QuaternionFromAxisAngle(kWorldUp, 1.0f);
    PackQuaternionBytes(data, turn);
    const qzQuaternion read = data.GetRotation();
    EXPECT_NEAR(read.y, turn.y, 0.01f);
    EXPECT_NEAR(read.w, turn.w, 0.01f);
    // Four zero bytes have no length to normalise by, so they read as no rotation.
    data.rotation[0] = data.rotation[1] = data.rotation[2] = data.rotation[3] = 0;
    EXPECT_EQ(data.GetRotation(), qzQuaternion());
}

// A client's game: a network client with the given round trip.
class ClientContext : public qzGameContext {
public:
    // Receive can stay empty because the tests hand each state straight to the car with
    // SendMessageTo.
    class Receiver : public qzNetworkReceiver {
    public:
        void Receive() override {}
    };
    qzEntityManager* GetEntityManager() override { return manager; }
    qzNetworkReceiver* NetworkClient() override { return &receiver; }
    float RoundTripTime() override { return roundTrip; }

    qzEntityManager* manager = nullptr;
    Receiver receiver;
    float roundTrip = 0.0f;
};

// Puts one car on the demo track and swaps the level's game context for the client's, so that
// received states go through the client's handling with a round trip each test can choose.
class CarState : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        rotation = startRotation;
        car = drive->AddCar(u"Runner", start, rotation);
        ASSERT_NE(car, nullptr);
        // These steps run under the level's own context; the client's takes over only afterwards.
        for (int i = 0; i < 30; ++i) {
            drive->Step();
        }
        client.manager = drive->Level().entityManager;
        saved_ = drive->Level().gameContext;
        drive->Level().gameContext = &client;
    }
    void TearDown() override {
        // The level must have its own context back before the base teardown runs, since client is
        // a member of this fixture.
        drive->Level().gameContext = saved_;
        DemoTrackDrive::TearDown();
    }

    // The car's own state, moved and turned.
    qzCarData StateAt(const qzVector3& offset, const qzQuaternion& turn) {
        qzCarData data;
        const qzVector3 p = car->GetPosition() + offset;
        data.position[0] = p.x;
        data.position[1] = p.y;
        data.position[2] = p.z;
        PackQuaternionBytes(data, QuaternionMultiply(car->GetQuaternion(), turn));
        // 255 is full health, so a state built here reports no damage unless a test lowers it.
        data.health = 255;
        return data;
    }

    qzCar* car = nullptr;
    qzQuaternion rotation;
    ClientContext client;
    qzGameContext* saved_ = nullptr;
};

TEST_F(CarState, NearStatesAreSmoothedFarOnesSnap) {
    struct Row {
        const char* what;
        qzVector3 offset;
        bool snaps;
    };
    // The limit lies between 190 and 210, and height counts five times: 50 below weighs 250 and
    // snaps, while 150 across is smoothed. The round trip is 0 here, so the error is the plain
    // offset.
    for (const Row& row : {Row{"150 across", {150.0f, 0.0f, 0.0f}, false},
                           Row{"50 below (weighted 250)", {0.0f, -50.0f, 0.0f}, true},
                           Row{"190 along", {0.0f, 0.0f, 190.0f}, false},
                           Row{"210 along", {0.0f, 0.0f, 210.0f}, true}}) {
        SCOPED_TRACE(row.what);
        const qzVector3 before = car->GetPosition();
        qzCarData data = StateAt(row.offset, qzQuaternion());
        SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
        if (row.snaps) {
            EXPECT_NEAR(Vector3Length(car->GetPosition() - (before + row.offset)), 0.0f, 0.01f);
            EXPECT_EQ(car->positionError, kZeroVector3);
        } else {
            EXPECT_EQ(car->GetPosition(), before);
            EXPECT_NEAR(Vector3Length(car->positionError - row.offset), 0.0f, 0.01f);
        }
        // Body and error go back together, so each row starts from the same place with nothing
        // left to smooth.
        car->Body().SetPosition(before);
        car->positionError = kZeroVector3;
    }

    // The update moves the body along the error a part each frame.
    qzCarData data = StateAt({150.0f, 0.0f, 0.0f}, qzQuaternion());
    // With a step of 0.1 s a tenth of the 150 is applied: the body moves about 15 and 135 remains
    // as error.
    SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
    const qzVector3 before = car->GetPosition();
    float dt = 0.1f;
    SendMessageTo(car, qzMessages::qzUpdate, &dt);
    EXPECT_GT(car->GetPosition().x - before.x, 14.0f);
    EXPECT_NEAR(car->positionError.x, 135.0f, 0.5f);
}

// Rotation and position are judged separately: a half turn about z is taken at once and leaves no
// orientation error, while the offset of 100 is still smoothed.
TEST_F(CarState, UpsideDownSnapsTheRotationButSmoothsThePosition) {
    const qzVector3 before = car->GetPosition();
    const qzQuaternion flip = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 3.1415927f);
    qzCarData data = StateAt({100.0f, 0.0f, 0.0f}, flip);
    SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
    EXPECT_LT(MatrixGetColumn1(QuaternionToMatrix(car->GetQuaternion())).y, -0.99f);
    EXPECT_EQ(car->orientationError, qzQuaternion());
    EXPECT_EQ(car->GetPosition(), before);
    EXPECT_NEAR(car->positionError.x, 100.0f, 0.01f);

    // A small turn becomes an error the update applies.
    car->Body().SetQuaternion(rotation);
    data = StateAt(kZeroVector3, QuaternionFromAxisAngle(kWorldUp, 0.2f));
    SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
    // A turn of 0.2 radians has a y part of about sin(0.1) = 0.1. The absolute value is used
    // because a quaternion and its negative are the same rotation.
    EXPECT_GT(std::fabs(car->orientationError.y), 0.05f);
}

TEST_F(CarState, LatencyIsHalfTheRoundTripAtMostAnEighthOfASecond) {
    for (auto [roundTrip, lag] : {std::pair{0.1f, 0.05f}, {0.5f, 0.125f}}) {
        client.roundTrip = roundTrip;
        const qzVector3 before = car->GetPosition();
        qzCarData data = StateAt(kZeroVector3, qzQuaternion());
        PackLinearVelocity(data, {0.0f, 0.0f, -400.0f});
        SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
        // The state is carried forward by its velocity: 0.05 s at 400 gives -20, and half of 0.5 s
        // is cut to 0.125 s, giving -50. The first error is not cleared between rows, so a new
        // state must replace it, not add to it.
        EXPECT_NEAR(car->positionError.z, -400.0f * lag, 0.5f) << roundTrip;
        car->Body().SetPosition(before);
    }
}

TEST_F(CarState, HealthBytesAndTheDamageShake) {
    car->health = 0.0f;
    car->SendCarData(false);
    EXPECT_EQ(car->lastSentCarData.health, 0);
    // Any health above zero is sent as at least 1, so a nearly wrecked car is not reported with
    // the 0 that means no health at all.
    car->health = 0.001f;
    car->SendCarData(false);
    EXPECT_EQ(car->lastSentCarData.health, 1);
    car->health = car->maxHealth;
    car->SendCarData(true);
    EXPECT_EQ(car->lastSentCarData.health, 255);
    EXPECT_TRUE(car->lastSentToOwner);

    qzCarData data = StateAt(kZeroVector3, qzQuaternion());
    data.health = 1;
    SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
    EXPECT_FLOAT_EQ(car->health, car->maxHealth / 255.0f);

    // 500 points: a loss of 8 leaves the shake, one of 30 raises it to 1.
    for (auto [loss, shake] : {std::pair{8.0f, 0.0f}, {30.0f, 1.0f}}) {
        car->health = car->maxHealth;
        car->damageShake = 0.0f;
        // The byte is cut down, so the receiver sees a little more loss than was given: 492 of 500
        // becomes 250, read as 490.2, and 470 becomes 239, read as 468.6.
        data.health = static_cast<uint8_t>((car->maxHealth - loss) / car->maxHealth * 255.0f);
        SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
        EXPECT_FLOAT_EQ(car->damageShake, shake) << loss;
    }

    // The state to send, round the trip.
    car->engineSpeedToSend = 4321.7f;
    // Only the low 16 bits of the ammunition are sent, so 70000 goes out as 4464.
    car->ammo[1] = 70000;
    car->SendCarData(false);
    EXPECT_EQ(car->lastSentCarData.engineRpm, 4321);
    EXPECT_EQ(car->lastSentCarData.ammo[1], 70000 & 0xFFFF);
    // A position no car can have is dropped.
    data.position[1] = NAN;
    const qzVector3 before = car->GetPosition();
    // Only the height is NaN, so a single bad component must be enough to reject the position.
    SendMessageTo(car, qzMessages::qzCarDataMessage, &data);
    EXPECT_EQ(car->GetPosition(), before);
}

}  // namespace
