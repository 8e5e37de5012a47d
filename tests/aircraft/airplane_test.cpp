// The airplane: its speed easing, a steady course with nobody steering, AI steering toward a
// target with the throttle rules, the break-off, the bomber's rules, the look-ahead ray climbing
// over an obstacle, fire requests reaching the turrets by mask, damage, falling and the crash
// with its listeners, and flight maths that stays finite where a step would divide by zero.
#include "aircraft/airplane.h"

#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "tests/aircraft/vehicle_fixtures.h"
#include "tests/log_capture.h"
#include "weapons/explosion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using aircraft_test::Beacon;
using aircraft_test::FakeTurret;
using aircraft_test::Mourner;

class AirplaneTest : public aircraft_test::VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        type.folder = u"Planes\\Bomber";
        type.name = u"Test";
        type.speed = 0.3f;  // 1050 units a second at full throttle
    }
    void TearDown() override {
        VehicleTest::TearDown();
        ReleasePlaneShipTypes();
    }

    // A level airplane heading along -z from the point, in the manager.
    qzAirplane* Plane(const qzVector3& at = {0.0f, 2000.0f, 0.0f}, float health = 100.0f) {
        qzVehicleSpawnData data;
        data.health = health;
        data.maxHealth = 100.0f;
        data.position = at;
        auto* plane = new qzAirplane(&level, data, &type);
        manager->AddEntity(plane);
        return plane;
    }
    static qzVector3 Nose(const qzAirplane* plane) {
        return -MatrixAxisZ(QuaternionToMatrix(plane->hull.Rotation()));
    }

    qzAirPlaneType type;
};

TEST_F(AirplaneTest, TheSpeedEasesTowardTheCruisingSpeedOfTheThrottle) {
    qzAirplane* plane = Plane();
    EXPECT_FLOAT_EQ(plane->velocity.z, -1050.0f);  // placed in flight
    qzAirplaneInputInfo input;
    input.throttle = 0.5f;
    SendMessageTo(plane, qzMessages::qzAirplaneInput, &input);
    Update(plane, 0.1f);
    // lerp(-1050, -525, 0.05)
    EXPECT_NEAR(plane->velocity.z, -1050.0f + 525.0f * 0.05f, 1e-2f);
    input.throttle = 0.0f;  // keeps the throttle
    SendMessageTo(plane, qzMessages::qzAirplaneInput, &input);
    EXPECT_FLOAT_EQ(plane->throttle, 0.5f);
    Update(plane, 1.0f, 40);
    EXPECT_NEAR(plane->velocity.z, -525.0f, 1.0f);
    Update(plane, 5.0f);  // a long frame eases all the way, no further
    EXPECT_FLOAT_EQ(plane->velocity.z, -525.0f);
}

TEST_F(AirplaneTest, NobodySteeringItFliesAStraightLevelCourse) {
    qzAirplane* plane = Plane({100.0f, 1600.0f, 0.0f});
    Update(plane, 1.0f / 60.0f, 300);  // five seconds
    const qzVector3 p = plane->hull.Position();
    EXPECT_NEAR(p.x, 100.0f, 1e-2f);
    EXPECT_NEAR(p.y, 1600.0f, 1e-2f);
    EXPECT_NEAR(p.z, -5250.0f, 1.0f);
    EXPECT_NEAR(Nose(plane).z, -1.0f, 1e-5f);
    EXPECT_EQ(plane->exploded, 0);
}

TEST_F(AirplaneTest, TheAITurnsTowardItsTargetAndTheThrottleFollowsTheRules) {
    qzAirplane* plane = Plane();
    Beacon* beacon = BeaconAt({3000.0f, 2000.0f, -3000.0f});  // ahead and to the right
    Aim(plane, beacon->GetEntityId(), 0);
    Update(plane, 0.05f);
    EXPECT_EQ(plane->controlMode, 1);
    EXPECT_FLOAT_EQ(plane->turnInput, -1.0f);  // right of the nose: full turn
    EXPECT_FLOAT_EQ(plane->throttle, 1.0f);    // within five seconds of the last break-off
    const float before = Vector3Dot(Nose(plane), Vector3Normalized({1.0f, 0.0f, -1.0f}));
    Update(plane, 0.05f, 20);
    const float after = Vector3Dot(Nose(plane), Vector3Normalized({1.0f, 0.0f, -1.0f}));
    EXPECT_GT(after, before + 0.1f);

    // Following (shoot flag 0) a target 3000 behind and 500 aside slows down; ahead it does not.
    qzAirplane* follower = Plane({0.0f, 2000.0f, 50000.0f});
    Beacon* behind = BeaconAt({500.0f, 2000.0f, 53000.0f});
    Aim(follower, behind->GetEntityId(), 0);
    follower->retargetClock = -10.0f;
    Update(follower, 0.01f);
    EXPECT_FLOAT_EQ(follower->throttle, 0.1f);
    behind->position = {0.0f, 2000.0f, 40000.0f};
    Update(follower, 0.01f);
    EXPECT_FLOAT_EQ(follower->throttle, 1.0f);
}

TEST_F(AirplaneTest, AnAttackerPastItsTargetBreaksOffAndFliesAwayForTheRetargetTime) {
    type.retargetTimer = 6.0f;
    qzAirplane* plane = Plane();
    Beacon* beacon = BeaconAt({0.0f, 2000.0f, 1000.0f});  // just passed
    Aim(plane, beacon->GetEntityId(), 1);
    plane->retargetClock = -5.5f;
    Update(plane, 0.01f);
    EXPECT_FLOAT_EQ(plane->retargetClock, 6.0f);
    EXPECT_NEAR(Vector3Length(plane->breakOffPoint - beacon->position), 50000.0f, 1.0f);
    EXPECT_GT(plane->breakOffPoint.y, beacon->position.y);  // a little upward
    // While the clock runs it flies to the break-off point, not to the target.
    beacon->position = {0.0f, 2000.0f, -1e6f};
    Update(plane, 0.01f);
    EXPECT_FLOAT_EQ(plane->retargetClock, 5.99f);
    const qzVector3 local =
        MatrixInverseRigid(plane->hull.BodyTransform()).TransformPoint(plane->breakOffPoint);
    EXPECT_FLOAT_EQ(plane->turnInput, -std::clamp(local.x * 0.02f, -1.0f, 1.0f));
}

TEST_F(AirplaneTest, ABomberFliesAtHalfThrottleAndAimsAboveItsTarget) {
    type.bomber = 1;
    qzAirplane* plane = Plane({0.0f, 2000.0f, 0.0f});
    Beacon* beacon = BeaconAt({0.0f, 1000.0f - 20.0f, -20000.0f});
    Aim(plane, beacon->GetEntityId(), 1);
    Update(plane, 0.01f);
    EXPECT_FLOAT_EQ(plane->throttle, 0.5f);
    // Aimed at 1980 + ... : 1000 above the target is 20 below the plane.
    EXPECT_NEAR(plane->pitchInput, -20.0f * 0.02f, 0.02f);
}

TEST_F(AirplaneTest, TheLookAheadRayFindsAnObstacleAndTheAirplaneClimbs) {
    qzAirplane* plane = Plane({0.0f, 500.0f, 0.0f});
    Beacon* beacon = BeaconAt({0.0f, 500.0f, -100000.0f});  // dead ahead, level
    qzBoxGeometry wall(qzVector3{5000.0f, 1000.0f, 50.0f});
    wall.SetPosition({0.0f, 0.0f, -1500.0f});
    wall.SetCategoryBits(0x1);
    wall.SetCollideBits(0);
    physics->AddGeometry(&wall);
    Aim(plane, beacon->GetEntityId(), 0);
    Update(plane, 0.05f);
    EXPECT_GT(plane->obstacleClock, 0.0f);
    EXPECT_FLOAT_EQ(plane->pitchInput, 1.0f);  // aiming far above
    Update(plane, 0.05f, 20);
    EXPECT_GT(Nose(plane).y, 0.2f);
    EXPECT_GT(plane->hull.Position().y, 500.0f);
    physics->RemoveGeometry(&wall);

    // Nothing ahead: the clock runs down and the plane levels off toward its target.
    qzAirplane* clear = Plane({0.0f, 500.0f, 90000.0f});
    Aim(clear, beacon->GetEntityId(), 0);
    Update(clear, 0.05f);
    EXPECT_LT(clear->obstacleClock, 0.0f);
    EXPECT_NEAR(clear->pitchInput, 0.0f, 1e-3f);
}

TEST_F(AirplaneTest, FireRequestsReachTheTurretsByMask) {
    qzAirplane* plane = Plane();
    auto* guns = new FakeTurret(1);
    auto* rockets = new FakeTurret(4);
    auto* bombs = new FakeTurret(8);
    for (FakeTurret* turret : {guns, rockets, bombs}) {
        manager->AddEntity(turret);
        plane->turrets.push_back(turret);
    }
    // An attack run at a target 2000 ahead: clear line, past the break-off time.
    Beacon* beacon = BeaconAt({0.0f, 2000.0f, -2000.0f});
    Aim(plane, beacon->GetEntityId(), 1);
    plane->retargetClock = -2.0f;
    plane->obstacleClock = -1.0f;
    Update(plane, 0.3f);  // attack time 0.3: bombs only (within 2.6 x the speed)
    EXPECT_EQ(guns->lastTarget, beacon->GetEntityId());
    EXPECT_TRUE(guns->fired.empty());
    EXPECT_TRUE(rockets->fired.empty());
    ASSERT_EQ(bombs->fired.size(), 1u);
    EXPECT_EQ(bombs->fired[0], 8u);
    Update(plane, 0.3f);  // 0.6: the guns, every turret asked with mask 1
    EXPECT_EQ(guns->fired, std::vector<uint32_t>{1});
    EXPECT_EQ(rockets->fired, std::vector<uint32_t>{1});
    Update(plane, 0.5f);  // 1.1: a rocket from the turret that answered the find
    EXPECT_EQ(rockets->fired, (std::vector<uint32_t>{1, 1, 4}));
    EXPECT_GE(plane->rocketClock, 2.0f);
    Update(plane, 0.3f);  // no second rocket before the clock runs out
    EXPECT_EQ(std::count(rockets->fired.begin(), rockets->fired.end(), 4u), 1);
    // The turrets aim back along the flight.
    EXPECT_NEAR(Vector3Dot(guns->lastAim, Nose(plane)), -1.0f, 1e-4f);

    // The player's buttons: mask 1 to all, mask 8 to the one found.
    qzAirplane* flown = Plane({0.0f, 2000.0f, 90000.0f});
    flown->turrets = {guns, rockets, bombs};
    for (FakeTurret* turret : {guns, rockets, bombs}) {
        turret->fired.clear();
    }
    qzAirplaneInputInfo input;
    input.fire[0] = 1;
    input.fire[2] = 1;
    SendMessageTo(flown, qzMessages::qzAirplaneInput, &input);
    Update(flown, 0.01f);
    EXPECT_EQ(guns->fired, std::vector<uint32_t>{1});
    EXPECT_EQ(bombs->fired, (std::vector<uint32_t>{1, 8}));
    EXPECT_EQ(rockets->fired, std::vector<uint32_t>{1});
}

TEST_F(AirplaneTest, DamageKillsFallingThenTheCrashExplodesAndListenersAreToldOnce) {
    qzAirplane* plane = Plane({0.0f, 2000.0f, 0.0f}, 50.0f);
    auto* mourner = new Mourner;
    manager->AddEntity(mourner);
    int32_t id = mourner->GetEntityId();
    SendMessageTo(plane, qzMessages::qzAddEntityListener, &id);

    qzDamageMessageInfo hit;
    hit.attacker = 0x777;
    hit.amount = 30.0f;
    hit.kind = 1;  // an impact: an eighth of it for aircraft
    SendMessageTo(plane, qzMessages::qzDamageMessage, &hit);
    EXPECT_FLOAT_EQ(plane->health, 50.0f - 30.0f * 0.125f);
    EXPECT_EQ(Explosions().size(), 0u);

    hit.amount = 1000.0f;
    hit.kind = kDamageKindExplosion;  // kills: its own explosion and the hit's
    SendMessageTo(plane, qzMessages::qzDamageMessage, &hit);
    EXPECT_FLOAT_EQ(plane->health, 0.0f);
    EXPECT_EQ(Explosions().size(), 2u);
    ASSERT_EQ(mourner->kills.size(), 1u);
    EXPECT_EQ(mourner->kills[0].attacker, 0x777);
    EXPECT_EQ(mourner->kills[0].victim, plane->GetEntityId());
    SendMessageTo(plane, qzMessages::qzDamageMessage, &hit);  // a wreck takes nothing more
    EXPECT_EQ(Explosions().size(), 2u);

    // Falling: ten updates drift it 5.5 units down whatever the frame time.
    const float y = plane->hull.Position().y;
    Update(plane, 0.001f, 10);
    EXPECT_NEAR(plane->hull.Position().y, y - 5.5f, 1e-3f);

    // The hull touches the ground: one more explosion, nobody told twice, nothing drawn.
    qzBoxGeometry ground(qzVector3{1.0f, 1.0f, 1.0f});
    ground.SetCategoryBits(0x1);
    qzContactInfo contact;
    contact.geometry = plane->hull.box.get();
    contact.otherGeometry = &ground;
    SendMessageTo(plane, qzMessages::qzContact, &contact);
    EXPECT_EQ(plane->exploded, 1);
    EXPECT_EQ(Explosions().size(), 3u);
    EXPECT_EQ(mourner->kills.size(), 1u);
    const qzVector3 wreck = plane->hull.Position();
    Update(plane, 0.1f);
    EXPECT_EQ(plane->hull.Position().y, wreck.y);  // no update after the crash
}

TEST_F(AirplaneTest, ACrashWhileFlyingTellsTheListenersWithNoAttacker) {
    qzAirplane* plane = Plane();
    auto* mourner = new Mourner;
    manager->AddEntity(mourner);
    int32_t id = mourner->GetEntityId();
    SendMessageTo(plane, qzMessages::qzAddEntityListener, &id);
    SendMessageTo(plane, qzMessages::qzAddEntityListener, &id);
    SendMessageTo(plane, qzMessages::qzDelEntityListener, &id);  // the first of the two
    qzBoxGeometry car(qzVector3{1.0f, 1.0f, 1.0f});
    car.SetCategoryBits(0x4);
    qzContactInfo contact;
    contact.geometry = plane->hull.box.get();
    contact.otherGeometry = &car;
    SendMessageTo(plane, qzMessages::qzContact, &contact);
    EXPECT_EQ(plane->health, 0.0f);
    ASSERT_EQ(mourner->kills.size(), 1u);
    EXPECT_EQ(mourner->kills[0].attacker, 0);
    EXPECT_EQ(Explosions().size(), 1u);

    // A contact with something else (a detection volume) is no crash.
    qzAirplane* other = Plane({0.0f, 2000.0f, 9000.0f});
    qzBoxGeometry zone(qzVector3{1.0f, 1.0f, 1.0f});
    zone.SetCategoryBits(0x10);
    contact.geometry = other->hull.box.get();
    contact.otherGeometry = &zone;
    SendMessageTo(other, qzMessages::qzContact, &contact);
    EXPECT_EQ(other->exploded, 0);
}

TEST_F(AirplaneTest, TheFlightMathsStaysFiniteWhereAStepWouldDivideByZero) {
    type.speed = 0.0f;  // no speed: rays of length zero, no direction to fall along
    qzAirplane* plane = Plane();
    EXPECT_FLOAT_EQ(plane->velocity.z, 0.0f);
    // Nose straight up under AI control: no horizon to level the wings against.
    qzRespawnRequest up;
    up.position = {0.0f, 2000.0f, 0.0f};
    up.rotation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 3.14159265f / 2.0f);
    SendMessageTo(plane, qzMessages::qzRespawnMessage, &up);
    ASSERT_NEAR(Nose(plane).y, 1.0f, 1e-5f);
    Beacon* beacon = BeaconAt({0.0f, 1e6f, 0.0f});  // straight above: no steering either
    Aim(plane, beacon->GetEntityId(), 1);
    Update(plane, 0.05f, 10);
    Update(plane, 0.0f, 3);
    const qzQuaternion q = plane->hull.Rotation();
    for (float v : {q.x, q.y, q.z, q.w}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_GE(plane->lookAhead->GetLength(), 1.0f);
    // Falling with no velocity drifts straight down.
    qzDamageMessageInfo hit;
    hit.amount = 1e6f;
    hit.kind = kDamageKindExplosion;
    SendMessageTo(plane, qzMessages::qzDamageMessage, &hit);
    Update(plane, 0.05f, 5);
    const qzVector3 p = plane->hull.Position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(plane->breakOffPoint.x));
    EXPECT_FLOAT_EQ(plane->breakOffPoint.y, -5000.0f);
}

TEST_F(AirplaneTest, AnswersCameraTargetAndOrientationFromTheHullAndTheType) {
    type.cameras[2].Position = {1.0f, 2.0f, 3.0f};
    qzAirplane* plane = Plane({10.0f, 20.0f, 30.0f});
    qzCamMode request;
    request.Mode = 2;
    SendMessageTo(plane, qzMessages::qzCamMode, &request);
    EXPECT_FLOAT_EQ(request.Position.z, 3.0f);
    request.Mode = 10;  // past the records: untouched
    request.Position = {};
    SendMessageTo(plane, qzMessages::qzCamMode, &request);
    EXPECT_FLOAT_EQ(request.Position.z, 0.0f);
    qzCamEditRequest edit;
    edit.mode = 3;
    SendMessageTo(plane, qzMessages::qzCamEdit, &edit);
    EXPECT_EQ(edit.record, &type.cameras[3]);
    edit.mode = -1;
    edit.record = nullptr;
    SendMessageTo(plane, qzMessages::qzCamEdit, &edit);
    EXPECT_EQ(edit.record, nullptr);

    qzTargetMessageInfo target;
    SendMessageTo(plane, qzMessages::qzTargetMessage, &target);
    EXPECT_FLOAT_EQ(target.position.x, 10.0f);
    EXPECT_FLOAT_EQ(target.velocity.z, -1050.0f);
    EXPECT_FLOAT_EQ(target.priority, 1.0f);
    EXPECT_FLOAT_EQ(target.maxHealth, 100.0f);
    qzCarPlacement placement;
    SendMessageTo(plane, qzMessages::qzOrientationQuery, &placement);
    EXPECT_FLOAT_EQ(placement.position.y, 20.0f);

    int32_t reset = 0;
    const int32_t planeId = plane->GetEntityId();
    SendMessageTo(plane, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(manager->GetEntity(planeId), nullptr);
}

TEST_F(AirplaneTest, TheDemoBomberIsTheFirstTypeAndNamesTheSpawnersFallback) {
    qzVehicleSpawnData data;
    data.typeName = u"NoSuchPlane";
    data.health = 10.0f;
    const qzAirPlaneType* bomber = FindPlaneType(data);
    ASSERT_NE(bomber, nullptr);
    EXPECT_EQ(std::string(bomber->name.NewNarrow().get()), "Bomber");
    EXPECT_EQ(bomber->bomber, 1);
    EXPECT_GT(bomber->speed, 0.0f);
    qzAirplane* plane = qzAirplane::Create(&level, data);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->type, bomber);
    delete plane;
}

}  // namespace
