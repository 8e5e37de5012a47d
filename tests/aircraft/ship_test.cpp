// The ship: its speed easing toward the throttle's, a turn rate growing with speed, the AI's
// salvo rhythm through the turret relay, the probe turning it away from an obstacle and backing
// it off one close by, damage with its explosion and listeners, sinking and the end of a sunk
// ship, ramming a helicopter, and its target answer.
#include "aircraft/ship.h"

#include "aircraft/chopper.h"
#include "aircraft/chopper_type.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "tests/aircraft/vehicle_fixtures.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using aircraft_test::FakeTurret;

class ShipTest : public aircraft_test::VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        type.folder = u"Ships\\Launch";
        type.name = u"Test";
        type.speed = 1.0f;
        type.steer = 1.0f;
        type.explodeWhileSinking = 0.0f;
        type.sinkRotSpeed = 1.0f;
        type.targetCenter = 10.0f;
    }
    void TearDown() override {
        VehicleTest::TearDown();
        ReleasePlaneShipTypes();
        ReleaseChopperTypes();
    }

    // A level ship with its bow along -z at the point, in the manager.
    qzShip* Ship(const qzVector3& at = {}, float health = 100.0f) {
        qzVehicleSpawnData data;
        data.health = health;
        data.maxHealth = 150.0f;
        data.position = at;
        auto* ship = new qzShip(&level, data, &type);
        manager->AddEntity(ship);
        return ship;
    }
    static void Input(qzShip* ship, float throttle, float steer) {
        qzShipInputInfo input{throttle, steer, 0};
        SendMessageTo(ship, qzMessages::qzShipInput, &input);
    }
    // The heading about the vertical, in radians (0: bow along -z).
    static float Heading(const qzShip* ship) {
        const qzVector3 bow = -MatrixAxisZ(QuaternionToMatrix(ship->hull.Rotation()));
        return std::atan2(-bow.x, -bow.z);
    }
    static void Kill(qzShip* ship, int32_t kind = 1, int32_t attacker = 0x321) {
        qzDamageMessageInfo hit;
        hit.attacker = attacker;
        hit.amount = 1e4f;
        hit.kind = kind;
        hit.position = {7.0f, 8.0f, 9.0f};
        SendMessageTo(ship, qzMessages::qzDamageMessage, &hit);
    }
    // A wall the probe meets (world category), its centre at the point.
    qzBoxGeometry* Wall(const qzVector3& at) {
        walls_.push_back(std::make_unique<qzBoxGeometry>(qzVector3{40.0f, 200.0f, 40.0f}));
        qzBoxGeometry* wall = walls_.back().get();
        wall->SetPosition(at);
        wall->SetCategoryBits(0x1);
        wall->SetCollideBits(0);
        physics->AddGeometry(wall);
        return wall;
    }

    qzShipType type;

private:
    std::vector<std::unique_ptr<qzBoxGeometry>> walls_;
};

TEST_F(ShipTest, TheSpeedEasesTowardTheThrottlesAndTurnsGrowSharperWithIt) {
    qzShip* ship = Ship();
    EXPECT_EQ(ship->throttle, 0.0f);
    Input(ship, 1.0f, 0.0f);
    Update(ship, 1.0f / 60.0f);
    EXPECT_NEAR(ship->velocity.z, -250.0f / 60.0f, 1e-3f);  // a sixtieth of the gap
    Update(ship, 1.0f / 60.0f, 600);
    EXPECT_NEAR(ship->velocity.z, -250.0f, 0.1f);
    EXPECT_LT(ship->hull.Position().z, -1000.0f);  // along the bow
    EXPECT_NEAR(ship->hull.Position().x, 0.0f, 1e-3f);

    // Turn rate = steer x type steer x (speed x 0.0008 + 0.1) a second.
    type.steer = 2.0f;
    const struct {
        float speed;
        float rate;
    } cases[] = {{0.0f, 0.1f}, {1000.0f, 0.9f}};
    for (const auto& c : cases) {
        qzShip* turning = Ship({0.0f, 0.0f, 5000.0f});
        type.speed = c.speed / 250.0f;
        turning->velocity = {0.0f, 0.0f, -c.speed};
        Input(turning, 1.0f, -0.5f);
        Update(turning, 0.01f);
        EXPECT_NEAR(Heading(turning), -0.5f * 2.0f * c.rate * 0.01f, 1e-5f) << c.speed;
    }
}

TEST_F(ShipTest, TheAIFiresSalvoesOfFourBetweenBurstsOfOneThroughTheTurretRelay) {
    qzShip* ship = Ship();
    std::vector<FakeTurret*> turrets;
    for (uint32_t mask : {4u, 4u, 1u}) {
        turrets.push_back(new FakeTurret(mask));
        manager->AddEntity(turrets.back());
        ship->turrets.push_back(turrets.back());
    }
    aircraft_test::Beacon* beacon = BeaconAt({0.0f, 0.0f, -5000.0f});
    Aim(ship, beacon->GetEntityId(), 1);
    // Mask 4 goes to one turret of the mask (the one that answered the find), mask 1 to the gun.
    const float dt = 0.01f;
    std::vector<float> salvo;  // when each mask-4 shot left
    int gunFrames = 0;
    for (int i = 0; i < 2000; ++i) {
        const size_t rockets = turrets[0]->fired.size() + turrets[1]->fired.size();
        const size_t guns = turrets[2]->fired.size();
        Update(ship, dt);
        if (turrets[0]->fired.size() + turrets[1]->fired.size() > rockets) {
            salvo.push_back(static_cast<float>(i) * dt);
        }
        gunFrames += turrets[2]->fired.size() > guns ? 1 : 0;
    }
    EXPECT_EQ(turrets[2]->lastTarget, beacon->GetEntityId());
    ASSERT_GE(salvo.size(), 8u);
    // Seven shots 0.5 to 1.5 s apart (the seventh ends the salvo), then a pause of 4 s.
    for (size_t k = 1; k < 7; ++k) {
        EXPECT_GE(salvo[k] - salvo[k - 1], 0.5f - dt) << k;
        EXPECT_LE(salvo[k] - salvo[k - 1], 1.5f + 2.0f * dt) << k;
    }
    EXPECT_NEAR(salvo[7] - salvo[6], 4.0f, 2.0f * dt);
    // The guns fire about one second in three to four, in the frames between the salvo's shots.
    EXPECT_GT(gunFrames, 300);
    EXPECT_LT(gunFrames, 1000);

    // A ship without turrets ends its salvo with every shot: one mask-4 request every 4 s.
    qzShip* bare = Ship({0.0f, 0.0f, 3000.0f});
    Aim(bare, beacon->GetEntityId(), 1);
    Update(bare, dt);
    EXPECT_EQ(bare->weaponMask, 4);
    EXPECT_FLOAT_EQ(bare->salvoCount, 0.0f);
    EXPECT_FLOAT_EQ(bare->salvoClock, 4.0f);

    // Forbidden to shoot, or the target out of range: no fire at all.
    ship->salvoClock = -1.0f;
    Aim(ship, beacon->GetEntityId(), 0);
    Update(ship, dt);
    EXPECT_EQ(ship->fire, 0);
    beacon->position = {0.0f, 0.0f, -30000.0f};
    Aim(ship, beacon->GetEntityId(), 1);
    Update(ship, dt);
    EXPECT_EQ(ship->fire, 0);

    // A fire request to the ship reaches the turret that answers its mask; the flag comes back.
    qzTurretFireInfo request;
    request.mask = 1;
    SendMessageTo(ship, qzMessages::qzTurretFire, &request);
    EXPECT_EQ(request.fired, 1);
    request.mask = 2;  // nobody carries it
    request.fired = 0;
    SendMessageTo(ship, qzMessages::qzTurretFire, &request);
    EXPECT_EQ(request.fired, 0);
}

TEST_F(ShipTest, TheProbeTurnsItAwayFromAnObstacleAndBacksItOffOneCloseBy) {
    // The probe looks 0.8 rad to the left of the bow first: a wall there turns it right.
    const float reach = 600.0f;
    qzShip* left = Ship();
    const qzVector3 leftAhead{-std::sin(0.8f) * reach, 0.0f, -std::cos(0.8f) * reach};
    Wall(leftAhead);
    aircraft_test::Beacon* beacon = BeaconAt({-3000.0f, 0.0f, -3000.0f});  // ahead, to the left
    Aim(left, beacon->GetEntityId(), 0);
    const float dt = 0.05f;
    Update(left, dt);
    EXPECT_FLOAT_EQ(left->steer, -1.0f);
    EXPECT_FLOAT_EQ(left->throttle, 0.5f);
    EXPECT_FLOAT_EQ(left->heldSteer, -1.0f);
    EXPECT_NEAR(left->obstacleFlag, 1.0f - dt, 1e-6f);
    const float near = 2.0f * Vector3Length(left->hullHalfExtents) + 500.0f;
    ASSERT_LT(reach, near);  // the wall is close: two seconds of backing off follow
    EXPECT_NEAR(left->reverseClock, 2.0f - dt, 1e-6f);
    Update(left, dt);
    EXPECT_FLOAT_EQ(left->throttle, -0.4f);
    EXPECT_FLOAT_EQ(left->steer, -1.0f);
    Update(left, dt, 38);  // 2 s in all
    EXPECT_FLOAT_EQ(left->throttle, -0.4f);
    EXPECT_LT(left->velocity.z, 0.0f + 250.0f * 0.4f);
    EXPECT_GT(left->velocity.z, 0.0f);  // going astern

    // Only the right-hand side blocked, and far off: a turn to the left at half throttle, no
    // backing off; then, once the flag has run down, the target's pull again.
    const qzVector3 origin{10000.0f, 0.0f, 0.0f};
    qzShip* right = Ship(origin);
    const float far = 2.0f * Vector3Length(right->hullHalfExtents) + 900.0f;
    Wall(origin + qzVector3{std::sin(0.8f) * far, 0.0f, -std::cos(0.8f) * far});
    beacon->position = origin + qzVector3{3000.0f, 0.0f, -3000.0f};  // ahead, to the right
    Aim(right, beacon->GetEntityId(), 0);
    Update(right, dt);
    EXPECT_FLOAT_EQ(right->steer, 1.0f);
    EXPECT_FLOAT_EQ(right->throttle, 0.5f);
    EXPECT_LE(right->reverseClock, 0.0f);
    // A contact the probe reports 300 units off a ship whose half extents are 100 long.
    right->hullHalfExtents = {60.0f, 0.0f, 80.0f};
    qzContactInfo contact;
    contact.geometry = right->probe.get();
    contact.position = right->hull.Position() + qzVector3{300.0f, 0.0f, 0.0f};
    SendMessageTo(right, qzMessages::qzContact, &contact);
    EXPECT_FLOAT_EQ(right->reverseClock, 2.0f);
    EXPECT_FLOAT_EQ(right->obstacleFlag, 1.0f);
}

TEST_F(ShipTest, DamageKillsOnceWithOneExplosionAndASinkingShipTakesNoMore) {
    qzShip* ship = Ship({0.0f, 5.0f, 0.0f}, 100.0f);
    aircraft_test::Mourner* mourner = Listener(ship);
    qzDamageMessageInfo hit;
    hit.amount = 30.0f;
    hit.kind = 1;
    SendMessageTo(ship, qzMessages::qzDamageMessage, &hit);
    EXPECT_FLOAT_EQ(ship->health, 70.0f);  // unscaled
    EXPECT_TRUE(Explosions().empty());

    Kill(ship, kDamageKindExplosion, 0x321);
    EXPECT_EQ(ship->health, 0.0f);
    const std::vector<qzEntity*> blasts = Explosions();
    ASSERT_EQ(blasts.size(), 1u);
    ASSERT_EQ(mourner->kills.size(), 1u);
    EXPECT_EQ(mourner->kills[0].attacker, 0x321);
    EXPECT_EQ(mourner->kills[0].victim, ship->GetEntityId());

    Kill(ship, kDamageKindExplosion);  // sinking: ignored
    EXPECT_EQ(Explosions().size(), 1u);
    EXPECT_EQ(mourner->kills.size(), 1u);
    EXPECT_EQ(ship->health, 0.0f);

    // It answers as a target with its centre raised and the ship's factor, no longer a target
    // once sunk to zero health.
    qzTargetMessageInfo target;
    SendMessageTo(ship, qzMessages::qzTargetMessage, &target);
    EXPECT_FLOAT_EQ(target.position.y, 5.0f + 10.0f);
    EXPECT_FLOAT_EQ(target.factor, 0.5f);
    EXPECT_FLOAT_EQ(target.priority, 0.0f);
    qzShip* afloat = Ship({100.0f, 5.0f, 0.0f});
    SendMessageTo(afloat, qzMessages::qzTargetMessage, &target);
    EXPECT_FLOAT_EQ(target.priority, 1.0f);
    EXPECT_FLOAT_EQ(target.maxHealth, 150.0f);
}

TEST_F(ShipTest, ASinkingShipSettlesTipsAndIsGoneAfterSixtySeconds) {
    // Explosions round the hull while it goes down when the type has them, none when not.
    type.explodeWhileSinking = 1.0f;
    qzShip* ship = Ship({0.0f, 5.0f, 0.0f});
    Input(ship, 1.0f, 0.0f);
    Kill(ship);
    const float roll = ship->sinkRollSpeed;
    EXPECT_EQ(std::fabs(roll), 1.0f);
    Update(ship, 0.001f, 100);
    EXPECT_GT(Explosions().size(), 10u);
    for (qzEntity* blast : Explosions()) {
        manager->DestroyEntity(blast, 1);
    }
    type.explodeWhileSinking = 0.0f;
    // It has stopped steering and driving, tips by its roll and goes down.
    EXPECT_EQ(ship->throttle, 0.0f);
    EXPECT_LT(ship->hull.Position().y, 5.0f);
    const qzVector3 bow = -MatrixAxisZ(QuaternionToMatrix(ship->hull.Rotation()));
    EXPECT_NEAR(std::asin(bow.y), roll * 0.0045f * 100.0f, 1e-3f);
    // The sink amount grows 0.02 an update whatever the frame time, up to 60 after 3000.
    Update(ship, 0.001f, 2900);
    EXPECT_NEAR(ship->sinkAmount, 60.0f, 0.01f);
    EXPECT_TRUE(Explosions().empty());
    Update(ship, 0.001f, 10);
    EXPECT_FLOAT_EQ(ship->sinkAmount, 60.0f);
    EXPECT_LT(ship->sunkTime, 60.0f);

    // 60 s after the death it is neither moved nor (its render skips) drawn any more.
    Update(ship, 1.0f, 57);
    EXPECT_GT(ship->sunkTime, 60.0f);
    const qzVector3 gone = ship->hull.Position();
    const float time = ship->sunkTime;
    Update(ship, 1.0f, 3);
    EXPECT_EQ(ship->hull.Position().y, gone.y);
    EXPECT_EQ(ship->sunkTime, time);
}

TEST_F(ShipTest, RammingAHelicopterDamagesItByTheShipsMaximumHealth) {
    qzChopperSpawnData record;
    record.typeName = u"Gunship";
    record.health = 1000.0f;
    record.maxHealth = 1000.0f;
    qzChopper* chopper = MakeChopper(&level, record);
    ASSERT_NE(chopper, nullptr);
    manager->AddEntity(chopper);
    qzShip* ship = Ship();
    qzContactInfo contact;
    contact.geometry = ship->hull.box.get();
    contact.otherGeometry = chopper->box.get();
    SendMessageTo(ship, qzMessages::qzContact, &contact);
    EXPECT_LT(chopper->health, 1000.0f);
    EXPECT_EQ(ship->health, 100.0f);  // the ship takes nothing

    // Anything else it touches is left alone.
    qzBoxGeometry rock(qzVector3{1.0f, 1.0f, 1.0f});
    rock.SetCategoryBits(0x4);
    const float before = chopper->health;
    contact.otherGeometry = &rock;
    SendMessageTo(ship, qzMessages::qzContact, &contact);
    EXPECT_EQ(chopper->health, before);
}

TEST_F(ShipTest, TheDemoLaunchIsFoundByNameAndCreateRefusesWithoutAType) {
    qzVehicleSpawnData data;
    data.typeName = u"Launch";
    data.health = 10.0f;
    qzShip* launch = qzShip::Create(&level, data);
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->type->name.View(), u"Launch");
    // A 7 m boat: its probe looks its size twice plus 2000 units ahead.
    EXPECT_NEAR(launch->ProbeLength(), 2.0f * Vector3Length(launch->hullHalfExtents) + 2000.0f,
                1e-3f);
    EXPECT_GT(launch->hullHalfExtents.z, 60.0f);
    EXPECT_LT(launch->hullHalfExtents.z, 80.0f);
    delete launch;

    // With no ship type at all nothing is built, and the console says so.
    ReleasePlaneShipTypes();
    const std::filesystem::path empty = std::filesystem::temp_directory_path() /
                                        ("qz_no_ships_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    LogCapture log;
    EXPECT_EQ(qzShip::Create(&level, data), nullptr);
    std::filesystem::current_path(QZ_DATA_DIR);
    std::filesystem::remove_all(empty);
    size_t said = 0;
    for (const std::u16string& line : log.Lines()) {
        said += line.find(u"No ship type in Ships: the ship Launch is not built") !=
                std::u16string::npos;
    }
    EXPECT_EQ(said, 1u);
}

}  // namespace
