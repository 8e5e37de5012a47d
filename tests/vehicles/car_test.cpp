// The car entity on the demo track: set-up from each demo type, standing on its wheels,
// respawn and kill, its handlers, boost, specials and loose parts.
#include "vehicles/car/car.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/objects/spot_light.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "tools/demo_race_lighting.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_special.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// Reads the old text before it sets the new one and puts the old one back when the scope ends,
// even when an ASSERT returns early, so that one test's setting does not reach the next. Later
// instances are undone first, so nested settings unwind in order. Only the pointer to the name is
// kept: pass a literal or something else that outlives the object.
class ScopedVariable {
public:
    ScopedVariable(const char16_t* name, const char16_t* value) : name_(name) {
        previous_ = g_Variables.Get(name).Text();
        g_Variables.Set(name, value, true);
    }
    ~ScopedVariable() { g_Variables.Set(name_, previous_, true); }

private:
    const char16_t* name_;
    qzSharedString previous_;
};

// Records what a listener or driver hears.
class Listener : public qzEntity {
    // The table ties each message to the handler that receives its payload as a typed pointer. A
    // handler whose parameter does not match what the sender passes would read the wrong bytes.
    QZ_CLASS(Listener, qzEntity, QZ_ON(qzMessages::qzEntityKilled, OnKilled),
             QZ_ON(qzMessages::qzAddTarget, OnAddTarget),
             QZ_ON(qzMessages::qzDelTarget, OnDelTarget),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawn))
public:
    // The handlers copy the record, because senders may pass the address of a local that is gone
    // by the time the test looks at the list.
    void OnKilled(qzEntityKilledInfo* info) { killed.push_back(*info); }
    void OnAddTarget(int32_t* id) { added.push_back(*id); }
    void OnDelTarget(int32_t* id) { removed.push_back(*id); }
    void OnRespawn(qzRespawnMessageInfo* info) { respawns.push_back(*info); }

    std::vector<qzEntityKilledInfo> killed;
    std::vector<int32_t> added;
    std::vector<int32_t> removed;
    std::vector<qzRespawnMessageInfo> respawns;
};

// The demo track loaded from the data folder, with the demo cars' catalogue.
class CarTest : public DemoTrackCarTest {
protected:
    // Advances the whole physics world in fixed steps of 1/60 s, so 60 frames are one second. The
    // car argument plays no part in it; a null one is fine, and every other body moves as well.
    void Run(qzCar* car, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            world->StepPhysics(1.0f / 60.0f);
        }
        (void)car;
    }
};

TEST_F(CarTest, EachDemoTypeGivesItsBoxWheelsHealthAndBits) {
    struct Row {
        const char16_t* type;
        float health;  // 500 x hitpoints scale
    };
    for (const Row& row : {Row{u"Runner", 0.0f}, Row{u"Hauler", 0.0f}}) {
        SCOPED_TRACE(
            std::string(row.type, row.type + std::char_traits<char16_t>::length(row.type)));
        qzCarType* type = Type(row.type);
        ASSERT_NE(type, nullptr);
        qzCarSetup setup;
        // A skin number past the end wraps round instead of failing: with three skins, 7 would
        // give 7 % 3 = 1. The type must have at least one skin.
        setup.skinIndex = 7;
        // This car is built on the stack and never spawned, so what follows is the state the
        // constructor alone leaves.
        qzCar car(&level, type, setup);

        const qzVector3 half = type->bodyBoxHalfSize;
        // These are half sizes: the collision box is 3 narrower on each side and 6 shorter at each
        // end than the body box, which is 6 and 12 in full width and length.
        EXPECT_EQ(car.ChassisBox().GetHalfExtents(), half - qzVector3(3.0f, 0.0f, 6.0f));
        // The category holds the bits 0x10000, 0x200 and 0x4. The 0x200 bit is the one that the
        // bounding sphere and the sensor sphere below list in their collide bits, so changing it
        // here affects what those two can find.
        EXPECT_EQ(car.ChassisBox().GetCategoryBits(), 0x10204u);
        EXPECT_EQ(car.ChassisBox().GetCollideBits(), 7u);
        EXPECT_FLOAT_EQ(car.health, 500.0f * type->hitpointsScale);
        EXPECT_FLOAT_EQ(car.maxHealth, car.health);
        EXPECT_GT(car.health, 0.0f);
        EXPECT_EQ(car.skinIndex, 7 % static_cast<int32_t>(type->skins.size()));
        for (int i = 0; i < qzCar::kWheels; ++i) {
            qzCar::Wheel& wheel = car.WheelAt(i);
            // 1.2 is the factor in force when no test overrides WheelRadiusMultiplier; the next
            // test replaces it with 2.
            EXPECT_FLOAT_EQ(wheel.sphere.GetRadius(), 1.2f * type->wheelRadii[i]);
            EXPECT_EQ(wheel.sphere.GetCategoryBits(), 0x40000u);
            // The wheel's own category, 0x40000, is among its collide bits, next to bit 1.
            EXPECT_EQ(wheel.sphere.GetCollideBits(), 0x40001u);
            EXPECT_NE(wheel.sphere.flags & qzGeometry::SphereTriMeshContact, 0u);
            EXPECT_EQ(wheel.restPosition, type->wheelPositions[i]);
            // Each wheel starts turned by its own index in radians, so wheel 2 begins at 2.0 and
            // no two share a starting angle.
            EXPECT_FLOAT_EQ(wheel.spinAngle, static_cast<float>(i));
            EXPECT_FLOAT_EQ(wheel.suspensionFloor, -1.75f);
            EXPECT_FLOAT_EQ(wheel.maxCompression, 0.25f);
        }
        for (int i = 0; i < qzCar::kCornerSpheres; ++i) {
            EXPECT_FLOAT_EQ(car.CornerSphere(i).GetRadius(), 6.0f);
            EXPECT_EQ(car.CornerSphere(i).GetCategoryBits(), 0x204u);
            EXPECT_EQ(car.CornerSphere(i).GetCollideBits(), 7u);
        }
        // The radius is the distance from the centre to a corner of the untrimmed body box, so a
        // half size of (3, 4, 12) would give 13. The sphere therefore also encloses the smaller
        // chassis box.
        EXPECT_FLOAT_EQ(car.BoundingSphere().GetRadius(), Vector3Length(half));
        EXPECT_EQ(car.BoundingSphere().GetCategoryBits(), 0x10u);
        EXPECT_EQ(car.BoundingSphere().GetCollideBits(), 0x200u);
        EXPECT_FLOAT_EQ(car.SensorSphere().GetRadius(), 10000.0f);
        EXPECT_EQ(car.SensorSphere().GetCollideBits(), 0x200u);
        EXPECT_FLOAT_EQ(car.SightRay().GetLength(), 10000.0f);
        // None of the categories checked above contains bit 1, so the ray's mask does not select
        // the car's own shapes.
        EXPECT_EQ(car.SightRay().GetCollideBits(), 1u);
        EXPECT_FLOAT_EQ(car.Body().GetMass(), type->mass);
        qzVector3 centre;
        car.Body().GetCenterOfMass(centre);
        // The centre of mass lies 30 below the body's origin. A low centre makes the car harder to
        // tip over, so raising it changes how every car corners.
        EXPECT_EQ(centre, qzVector3(0.0f, -30.0f, 0.0f));
        EXPECT_EQ(car.racePosition, 9999);
        EXPECT_EQ(car.selectedWeapon, -1);
        EXPECT_FALSE(car.twoWheeler);
    }
}

TEST_F(CarTest, TheVariablesChangeWheelsContactsAndCornerSpheres) {
    // The three variables have to be set before the spawn, since the car takes them up while it is
    // being set up. With the defaults the wheel factor is 1.2, the contact flag is set and the
    // corner spheres stay out of the physics space.
    ScopedVariable radius(u"WheelRadiusMultiplier", u"2");
    ScopedVariable merge(u"MergeSphereContacts", u"0");
    ScopedVariable corners(u"NoLineCollision", u"1");
    qzCar* car = SpawnAtStart(u"Runner");
    EXPECT_FLOAT_EQ(car->WheelAt(0).sphere.GetRadius(), 2.0f * car->Type()->wheelRadii[0]);
    EXPECT_EQ(car->WheelAt(0).sphere.flags & qzGeometry::SphereTriMeshContact, 0u);
    for (int i = 0; i < qzCar::kCornerSpheres; ++i) {
        EXPECT_TRUE(level.physicsWorld->IsInSpace(&car->CornerSphere(i)));
    }
}

TEST_F(CarTest, ACarComesToRestOnTheRoadOnItsWheels) {
    for (const char16_t* name : {u"Runner", u"Hauler"}) {
        qzCar* car = SpawnAtStart(name);
        EXPECT_TRUE(level.physicsWorld->IsInSpace(&car->ChassisBox()));
        EXPECT_TRUE(level.physicsWorld->IsInSpace(&car->WheelAt(0).sphere));
        for (int i = 0; i < qzCar::kCornerSpheres; ++i) {
            // The corner spheres exist but take no part in collisions by default; NoLineCollision
            // set to 1 is what puts them in the space.
            EXPECT_FALSE(level.physicsWorld->IsInSpace(&car->CornerSphere(i)));
        }
        // 240 frames are 4 s, time enough for the drop onto the suspension to die away before the
        // speed is measured.
        Run(car, 240);
        const TrackPoint start = DemoTrackPoint(0.0f);
        // The wheel centre sits at the body's height plus wheelPositions.y, and the tyre reaches a
        // further 1.2 radii down. Solved for the body with the tyre on the road: a road at 0, a
        // wheel at -10 and a radius of 10 give 0 + 10 + 12 = 22. Wheel 0 stands for all of them.
        const qzCarType& type = *car->Type();
        // The wheel spheres' bottoms on the asphalt.
        const float expected =
            start.position.y - type.wheelPositions[0].y + 1.2f * type.wheelRadii[0];
        const qzVector3 rest = car->GetPosition();
        EXPECT_NEAR(rest.y, expected, 0.5f);
        EXPECT_NEAR(rest.x, start.position.x, 1.0f);
        EXPECT_NEAR(rest.z, start.position.z, 1.0f);
        EXPECT_LT(Vector3Length(car->GetLinearVel()), 1.0f);
        // Upright, facing along the road.
        const qzMatrix rotation = QuaternionToMatrix(car->GetQuaternion());
        // Column 1 is the car's up axis, and its y is the cosine of the tilt: above 0.99 means
        // less than about 8 degrees off upright.
        EXPECT_GT(MatrixGetColumn1(rotation).y, 0.99f);
        // The car faces along its negative z axis, hence the minus sign.
        EXPECT_GT(Vector3Dot(-MatrixAxisZ(rotation), start.forward), 0.99f);
        // Both types use the same start point, so the first car must be gone before the second is
        // spawned there.
        car->Destroy(1);
    }
}

TEST_F(CarTest, RespawnPutsTheCarBackAndNeedsAllowRespawn) {
    qzCar* car = SpawnAtStart(u"Runner");
    // One second to settle, so that the position remembered as the spawn is the resting one that
    // later checks compare with.
    Run(car, 60);
    const qzVector3 spawn = car->GetPosition();

    // Knocked off the road and turned over.
    car->Body().SetPosition(spawn + qzVector3{200.0f, 40.0f, 0.0f});
    // 3 radians about the z axis is about 172 degrees, almost on its roof.
    car->Body().SetQuaternion(QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 3.0f));
    // The respawn below is expected at the road node nearest to this point, so it is set by hand
    // to the place before the knock.
    car->lastLivingPosition = spawn;
    car->Respawn(true);  // "AllowRespawn" undefined: nothing
    EXPECT_NEAR(car->GetPosition().x, spawn.x + 200.0f, 0.01f);

    ScopedVariable allow(u"AllowRespawn", u"1");
    auto* driver = new Listener;
    // The car reaches its driver through the entity id alone, so the listener must be in the
    // manager before the respawn that it should hear of.
    car->driverId = context.manager->AddEntity(driver);
    car->Respawn(true);
    const qzCarNet& roads = *level.roadNetworks[1];
    const int32_t node = roads.FindNearestNode(spawn, false);
    // A negative index means no node was found; it has to be ruled out before the cast to
    // unsigned, which would turn it into a huge index.
    ASSERT_GE(node, 0);
    const qzVector3 nodePosition = roads.nodes[static_cast<uint32_t>(node)].position;
    // Only x and z are compared with the node here. The height is checked after two seconds of
    // physics, once the car stands on its wheels again.
    EXPECT_NEAR(car->GetPosition().x, nodePosition.x, 0.01f);
    EXPECT_NEAR(car->GetPosition().z, nodePosition.z, 0.01f);
    EXPECT_GT(MatrixGetColumn1(QuaternionToMatrix(car->GetQuaternion())).y, 0.999f);
    EXPECT_FLOAT_EQ(car->settleCounter, 2.0f);
    ASSERT_EQ(driver->respawns.size(), 1u);
    EXPECT_EQ(driver->respawns[0].position, nodePosition);
    Run(car, 120);
    EXPECT_NEAR(car->GetPosition().y, spawn.y, 1.0f);

    // The spawn placement again, by message.
    const TrackPoint start = DemoTrackPoint(0.0f);
    qzRespawnMessageInfo placement =
        MakeRespawnRequest(start.position, Heading(start.forward), kZeroVector3);
    EXPECT_EQ(SendRespawnMessageTo(context.manager, car->GetEntityId(), &placement, 0), 1);
    Run(car, 60);
    // The message carries the pose of the start point, not the settled one, so the car needs its
    // second of physics before the two positions agree.
    EXPECT_NEAR(Vector3Length(car->GetPosition() - spawn), 0.0f, 1.0f);

    // Not full: upright where it is.
    car->Body().SetQuaternion(QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 1.0f));
    const qzVector3 here = car->GetPosition();
    car->Respawn(false);
    EXPECT_EQ(car->GetPosition(), here);
    EXPECT_GT(MatrixGetColumn1(QuaternionToMatrix(car->GetQuaternion())).y, 0.999f);
}

TEST_F(CarTest, AKillMakesItDeadAndTellsItsListeners) {
    qzCar* car = SpawnAtStart(u"Runner");
    auto* listener = new Listener;
    int32_t id = context.manager->AddEntity(listener);
    SendMessageTo(car, qzMessages::qzAddEntityListener, &id);
    SendMessageTo(car, qzMessages::qzAddEntityListener, &id);  // kept once
    EXPECT_EQ(car->Listeners().size(), 1u);

    qzDamageMessageInfo damage;
    damage.attacker = 77;
    car->Kill(&damage);
    EXPECT_EQ(car->health, 0.0f);
    // One message, although the listener was registered twice: a second entry for the same id
    // would deliver the kill twice.
    ASSERT_EQ(listener->killed.size(), 1u);
    EXPECT_EQ(listener->killed[0].attacker, 77);
    EXPECT_EQ(listener->killed[0].victim, car->GetEntityId());

    // A dead car leaves the placement as the sender built it, and cannot respawn.
    qzCarPlacement placement;
    placement.position = {1.0f, 2.0f, 3.0f};
    SendMessageTo(car, qzMessages::qzOrientationQuery, &placement);
    EXPECT_EQ(placement.position, qzVector3(1.0f, 2.0f, 3.0f));
    // The variable is set so that the refusal below can only come from the car being dead, not
    // from respawning being switched off.
    ScopedVariable allow(u"AllowRespawn", u"1");
    const qzVector3 before = car->GetPosition();
    car->Respawn(true);
    EXPECT_EQ(car->GetPosition(), before);

    int32_t absent = 5;
    // Removing an id that was never added must leave the list alone; the real listener is removed
    // right after, and only then is the list empty.
    SendMessageTo(car, qzMessages::qzDelEntityListener, &absent);
    SendMessageTo(car, qzMessages::qzDelEntityListener, &id);
    EXPECT_TRUE(car->Listeners().empty());
}

TEST_F(CarTest, TheSmallHandlersAnswerWhatTheyAreAskedFor) {
    qzCar* car = SpawnAtStart(u"Runner");
    // The count covers the car's own rows, not those of its base class. Whoever adds or removes a
    // handler has to change it here and in the floodlight test.
    EXPECT_EQ(car->MessageTable().Rows().size(), 40u);
    EXPECT_EQ(car->GetTypeName()->View(), u"qzCar");

    qzGeometry* geometry = nullptr;
    // The payload is the address of the caller's pointer, and the car writes its chassis box
    // through it.
    SendMessageTo(car, qzMessages::qzGetGeometry, &geometry);
    EXPECT_EQ(geometry, &car->ChassisBox());

    qzTargetMessageInfo target;
    car->priority = 2.0f;
    SendMessageTo(car, qzMessages::qzTargetMessage, &target);
    EXPECT_EQ(target.geometry, &car->ChassisBox());
    EXPECT_FLOAT_EQ(target.priority, 3.0f);
    EXPECT_FLOAT_EQ(target.factor, 0.15f);
    EXPECT_FLOAT_EQ(target.health, car->health);
    EXPECT_NEAR(target.radius, Vector3Length(car->ChassisBox().GetHalfExtents()), 0.05f);

    car->ammo[0] = 10;
    car->ammo[1] = 20;
    car->ammo[2] = 30;
    // The mask picks one kind by a single bit: 1, 2 and 4 give slots 0, 1 and 2. The value 3 has
    // two bits set and matches no kind, so the count stays as the sender left it. Starting from -5
    // tells an untouched request from an answer of 0.
    for (auto [kind, answer] : {std::pair{1, 10}, {2, 20}, {4, 30}, {3, -5}}) {
        qzTurretAmmoInfo request;
        request.mask = static_cast<uint32_t>(kind);
        request.count = -5;
        SendMessageTo(car, qzMessages::qzTurretAmmo, &request);
        EXPECT_EQ(request.count, answer) << kind;
    }

    auto* driver = new Listener;
    car->driverId = context.manager->AddEntity(driver);
    int32_t checkpoint = 501;
    SendMessageTo(car, qzMessages::qzAddCheckpoint, &checkpoint);
    SendMessageTo(car, qzMessages::qzDelCheckpoint, &checkpoint);
    int32_t passed = 0;
    SendMessageTo(car, qzMessages::qzGetCheckpoint, &passed);
    // Removing a checkpoint that was on the list counts as passing it, and both messages are
    // handed on to the driver.
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(driver->added, std::vector<int32_t>{501});
    EXPECT_EQ(driver->removed, std::vector<int32_t>{501});
    EXPECT_TRUE(car->Checkpoints().empty());

    // Action hits: only cars count; a fourth source replaces the one closest to running out.
    qzCarSetup setup;
    std::vector<int32_t> others;
    for (int i = 0; i < 4; ++i) {
        // These cars are added to the manager but never spawned; a hit needs only an id that leads
        // to a car.
        others.push_back(context.manager->AddEntity(new qzCar(&level, Type(u"Hauler"), setup)));
    }
    // For an entity that is not a car the result is its type id, and no slot is used. For a car
    // the result is its slot number.
    EXPECT_EQ(car->HandleActionHit(driver->GetEntityId()), driver->GetTypeId());
    // An id without an entity gives 0, the same number as the first slot, so the return value
    // alone does not prove that a hit was recorded.
    EXPECT_EQ(car->HandleActionHit(99999), 0);
    EXPECT_EQ(car->HandleActionHit(others[0]), 0);
    EXPECT_EQ(car->HandleActionHit(others[1]), 1);
    EXPECT_EQ(car->HandleActionHit(others[0]), 0);  // again: its slot, timer back to 5
    EXPECT_EQ(car->HandleActionHit(others[2]), 2);
    car->actionHitTimers[0] = 4.0f;
    car->actionHitTimers[1] = 1.0f;
    car->actionHitTimers[2] = 3.0f;
    // All three slots are taken, with timers at 4, 1 and 3, so the fourth source takes over slot
    // 1, the one with the least time left.
    EXPECT_EQ(car->HandleActionHit(others[3]), 1);
    EXPECT_EQ(car->actionHitIds[1], others[3]);

    // The special is re-keyed under a new id.
    qzCarSpecial* special = car->GetSpecial();
    ASSERT_NE(special, nullptr);
    int32_t newId = 4242;
    // The id is the new key of the special, not of the car. The manager has to find the special
    // under it at once, as other messages address it by id.
    SendMessageTo(car, qzMessages::qzCarInit, &newId);
    EXPECT_EQ(special->GetEntityId(), 4242);
    EXPECT_EQ(context.manager->GetEntity(4242), special);

    const int32_t a[2] = {1, 2};
    const int32_t b[2] = {3, 4};
    const qzEntityPair pair = MakeEntityPair(a, b);
    // Each word gets its own decimal place, so one number proves the order: 1 + 20 + 300 + 4000 =
    // 4321. With the two halves swapped it would be 2143.
    EXPECT_EQ(pair.words[0] + pair.words[1] * 10 + pair.words[2] * 100 + pair.words[3] * 1000,
              4321);
}

TEST(CarMessages, OnlyPlainRecordsAreAcceptedFromTheWire) {
    EXPECT_TRUE(CarMessageAcceptsWire(qzMessages::qzCarInputMessage.Id()));
    EXPECT_TRUE(CarMessageAcceptsWire(qzMessages::qzCarDataMessage.Id()));
    EXPECT_TRUE(CarMessageAcceptsWire(qzMessages::qzSpecialMessage.Id()));
    // Several of these payloads carry pointers, such as the geometry answer and the camera in the
    // render record, and a pointer means nothing outside the process that made it. An id that
    // nobody knows, 12345, is refused too, so a new message stays refused until it is let in
    // explicitly.
    for (int32_t id : {qzMessages::qzGetGeometry.Id(), qzMessages::qzTargetMessage.Id(),
                       qzMessages::qzDamageMessage.Id(), qzMessages::qzExtDamageMessage.Id(),
                       qzMessages::qzGetHUDData.Id(), qzMessages::qzActionMessage.Id(),
                       qzMessages::qzContact.Id(), qzMessages::qzRender.Id(), 12345}) {
        EXPECT_FALSE(CarMessageAcceptsWire(id)) << id;
    }
}

// The boost on its own, against a car that is only set up.
class CarBoostTest : public CarTest {};

TEST_F(CarBoostTest, FuelPowerKeysAndForcing) {
    qzCarSetup setup;
    qzCar car(&level, Type(u"Runner"), setup);
    qzCarBoost boost(&level);
    boost.Bind(&car);

    boost.fuel = 0.0f;
    boost.SetPressed(true);
    EXPECT_FALSE(boost.IsActive());  // no fuel, no boost
    boost.fuel = 1.0f;
    boost.SetPressed(true);
    EXPECT_TRUE(boost.running);
    boost.Update(1.0f);
    // Power covers half of its distance to 1.1 in a second: 3 - 1.9 x 0.5 = 2.05. The burn uses
    // the power already updated, 2.05 x 0.05 = 0.1025, which leaves 0.8975 of fuel. Swapping the
    // two steps would burn 0.15.
    EXPECT_NEAR(boost.power, 3.0f + (1.1f - 3.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(boost.fuel, 1.0f - boost.power * 0.05f, 1e-5f);

    // Forced while running: forced, power back to 3, the key ignored for the duration.
    boost.Force(2.0f);
    EXPECT_TRUE(boost.forced);
    EXPECT_FALSE(boost.running);
    EXPECT_FLOAT_EQ(boost.power, 3.0f);
    const float fuel = boost.fuel;
    // Releasing the key normally ends a boost; while it is forced, the release must change
    // nothing.
    boost.SetPressed(false);
    EXPECT_TRUE(boost.forced);
    boost.Update(1.0f);
    EXPECT_TRUE(boost.IsActive());
    // Two updates of one second use up the two seconds asked for, and the forced boost ends within
    // the second.
    boost.Update(1.0f);
    EXPECT_FALSE(boost.IsActive());
    EXPECT_FLOAT_EQ(boost.fuel, fuel);  // forcing burns nothing
    boost.SetPressed(true);
    EXPECT_TRUE(boost.running);

    // A dead car stops a burning boost; a frame of 4 s takes power straight to its target.
    car.health = 0.0f;
    boost.Update(4.0f);
    EXPECT_FALSE(boost.running);
    // The first update only has to clear the running flag; this one brings power back to its
    // resting value of 3 for the next boost.
    boost.Update(4.0f);
    EXPECT_FLOAT_EQ(boost.power, 3.0f);

    boost.AddFuel(5.0f);
    EXPECT_FLOAT_EQ(boost.fuel, 1.0f);  // boostMaximum 1

    // About 15 s of continuous boost empties a full fill.
    car.health = car.maxHealth;
    boost.SetPressed(true);
    float time = 0.0f;
    // Once power has eased down, the burn is 1.1 x 0.05 = 0.055 a second, about 18 s for a full
    // tank. The stronger start costs roughly 0.18 of fuel extra, which brings it to about 15 s.
    // The 60 s limit ends the loop if the fuel never runs out.
    while (boost.running && time < 60.0f) {
        boost.Update(0.1f);
        time += 0.1f;
    }
    EXPECT_NEAR(time, 16.0f, 2.0f);
    EXPECT_EQ(boost.fuel, 0.0f);
}

TEST_F(CarBoostTest, ForceBoostBurnsNothingAndAllowBoostZeroIgnoresTheKey) {
    qzCarSetup setup;
    qzCar car(&level, Type(u"Runner"), setup);
    {
        ScopedVariable force(u"ForceBoost", u"1");
        qzCarBoost boost(&level);
        boost.Bind(&car);
        boost.SetPressed(true);
        // A dead car would otherwise stop the boost at the next update, and a second of burning
        // would cost fuel; ForceBoost overrides both. The inner scope ends the override before
        // AllowBoost is tried.
        car.health = 0.0f;
        boost.Update(1.0f);
        EXPECT_TRUE(boost.running);
        EXPECT_FLOAT_EQ(boost.fuel, 1.0f);
    }
    ScopedVariable allow(u"AllowBoost", u"0");
    qzCarBoost boost(&level);
    boost.Bind(&car);
    boost.SetPressed(true);
    EXPECT_FALSE(boost.IsActive());
    // AllowBoost blocks the key only; a boost forced by the game still starts.
    boost.Force(1.0f);
    EXPECT_TRUE(boost.IsActive());
}

TEST_F(CarTest, PoliceLightsToggleOnPressesAndTheHornFollowsItsKey) {
    qzCarSetup setup;
    // A type with police light points: two red, one blue.
    qzCarType* type = Type(u"Hauler");
    // The type belongs to the shared catalogue, so its lights are saved and put back straight
    // after the spawn, before any check that could leave the test early. The special keeps its own
    // light records, which is why three are still there afterwards.
    const std::vector<qzCarPoliceLight> saved = type->policeLights;
    type->policeLights = {{{-5.0f, 20.0f, 0.0f}, 1.0f, 0},
                          {{0.0f, 20.0f, 0.0f}, 1.0f, 0},
                          {{5.0f, 20.0f, 0.0f}, 1.0f, 1}};
    auto* cop = new qzCar(&level, type, setup);
    qzCar::Spawn(cop, DemoTrackPoint(100.0f).position, qzQuaternion(), kZeroVector3, 0);
    type->policeLights = saved;

    // The type decides the class of the special: one with police lights gets a qzCarCop, while the
    // plain Runner further down gets a qzCarHorn.
    auto* lights = dynamic_cast<qzCarCop*>(cop->GetSpecial());
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->lights.size(), 3u);
    EXPECT_EQ(lights->lights[2].blue, 1);
    qzCarInput press;
    press.bytes[0] |= 0x40;  // horn pressed
    qzCarInput none;
    SendMessageTo(cop, qzMessages::qzCarInputMessage, &press);
    EXPECT_TRUE(lights->on);
    // The toggle reacts to the pressed bit, 0x40, so an input without it leaves the lights as they
    // are.
    SendMessageTo(cop, qzMessages::qzCarInputMessage, &none);
    EXPECT_TRUE(lights->on);  // holding does not toggle again
    SendMessageTo(cop, qzMessages::qzCarInputMessage, &press);
    EXPECT_FALSE(lights->on);

    // Fading: in over 1/6 s, out over 0.25 s.
    SendMessageTo(cop, qzMessages::qzCarInputMessage, &press);
    float dt = 0.1f;
    SendMessageTo(lights, qzMessages::qzUpdate, &dt);
    SendMessageTo(lights, qzMessages::qzUpdate, &dt);
    // Fading in runs at 6 a second: two updates of 0.1 s add up to 1.2, which is capped at 1.
    EXPECT_FLOAT_EQ(lights->fade, 1.0f);
    lights->SwitchOff();
    dt = 0.125f;
    SendMessageTo(lights, qzMessages::qzUpdate, &dt);
    // Fading out runs at 4 a second, so 0.125 s takes off 0.5.
    EXPECT_FLOAT_EQ(lights->fade, 0.5f);
    SendMessageTo(lights, qzMessages::qzUpdate, &dt);
    EXPECT_FLOAT_EQ(lights->fade, 0.0f);
    // A destroyed car turns its lights off on the next update.
    lights->SwitchOn();
    cop->health = 0.0f;
    SendMessageTo(lights, qzMessages::qzUpdate, &dt);
    EXPECT_FALSE(lights->on);
    // Detached: off, the light records kept.
    lights->SwitchOn();
    lights->Attach(nullptr, false);
    EXPECT_FALSE(lights->on);
    EXPECT_EQ(lights->lights.size(), 3u);
    lights->Attach(cop, false);

    qzCar* plain = SpawnAtStart(u"Runner");
    auto* horn = dynamic_cast<qzCarHorn*>(plain->GetSpecial());
    ASSERT_NE(horn, nullptr);
    qzCarInput held;
    // The horn follows bit 0x80 for as long as it is set, unlike the police lights, which toggle
    // on 0x40.
    held.bytes[0] |= 0x80;
    SendMessageTo(plain, qzMessages::qzCarInputMessage, &held);
    EXPECT_TRUE(horn->on);
    SendMessageTo(plain, qzMessages::qzCarInputMessage, &none);
    EXPECT_FALSE(horn->on);
    plain->hornTimer = 1.0f;  // the timer sounds it without a key
    // The input message is also what makes the car look at the timer, so one has to be sent after
    // each change of hornTimer.
    SendMessageTo(plain, qzMessages::qzCarInputMessage, &none);
    EXPECT_TRUE(horn->on);
    plain->hornTimer = 0.0f;
    SendMessageTo(plain, qzMessages::qzCarInputMessage, &none);
    EXPECT_FALSE(horn->on);

    // Replacing the special: the old one is detached (turned off).
    horn->SwitchOn();
    // The car is given the special it already has. Detaching the old one turns it off and
    // attaching comes after that, so it ends up off but still tied to the car.
    plain->SetSpecial(horn);
    EXPECT_FALSE(horn->on);
    EXPECT_EQ(horn->car, plain);
}

// A Runner chassis with a door and a bonnet: two of its nodes renamed.
std::unique_ptr<qzStaticMesh> DamagedChassis(const qzCarType& type) {
    auto mesh = std::make_unique<qzStaticMesh>(type.chassisModels[0].path);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. Two submeshes are
    // renamed, so at least one is left that is not a damage part.
    EXPECT_GE(mesh->submeshes.size(), 3u);
    // One name is in capitals and the other in small letters, and both must be recognised, so the
    // match has to ignore case.
    mesh->submeshes[0].name = u"DAMAGE_DOOR_LEFT";
    mesh->submeshes[0].third = {-10.0f, 0.0f, 5.0f};  // pivot on the left: [-90°, 0]
    mesh->submeshes[1].name = u"damage_hood";
    mesh->submeshes[1].third = {0.0f, 0.0f, -20.0f};  // pivot ahead: [0, 90°]
    return mesh;
}

TEST_F(CarTest, DoorsAndLoosePartsSwingTakeKnocksAndComeOff) {
    qzCar* car = SpawnAtStart(u"Runner");
    auto mesh = DamagedChassis(*car->Type());
    car->BuildDamageObjects(*mesh);
    const auto& parts = car->DamageObjects();
    ASSERT_EQ(parts.size(), 2u);
    qzCar::DamageObject& door = *parts[0];
    qzCar::DamageObject& hood = *parts[1];
    EXPECT_TRUE(door.isDoor);
    EXPECT_FLOAT_EQ(door.hitPoints, 2.0f);
    EXPECT_FLOAT_EQ(door.minAngle, -1.5707963f);
    EXPECT_FLOAT_EQ(door.maxAngle, 0.0f);
    ASSERT_NE(door.hingeSphere, nullptr);
    EXPECT_TRUE(level.physicsWorld->IsInSpace(door.hingeSphere.get()));
    // The sphere points back at its part, so a contact on the sphere can be traced to the door it
    // belongs to. The part must therefore not move in memory while the sphere exists.
    EXPECT_EQ(door.hingeSphere->owner, &door);
    EXPECT_FALSE(hood.isDoor);
    EXPECT_FLOAT_EQ(hood.hitPoints, 0.5f);
    EXPECT_FLOAT_EQ(hood.maxAngle, 1.5707963f);
    EXPECT_EQ(hood.hingeSphere, nullptr);

    // A door hitting its stop at 3 rad/s loses 0.09.
    door.angle = -1.5f;
    door.angularVelocity = -3.0f;
    // The angle would become -1.5 - 0.285 = -1.785, beyond -1.571, so it is held at the stop. The
    // damage uses the damped speed: 2.85 squared x 0.01 is about 0.081. The door stays at its stop
    // instead of bouncing.
    door.Step(0.1f, kZeroVector3);  // w = -3 x (1 - 0.05) = -2.85, past the lower stop
    EXPECT_FLOAT_EQ(door.angle, door.minAngle);
    EXPECT_NEAR(door.hitPoints, 2.0f - 2.85f * 2.85f * 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(door.angularVelocity, 0.0f);

    // The bonnet past its upper stop at 5 rad/s: loses (3)^2 x 0.01, swings back at 3.
    hood.angle = 1.55f;
    // Divided by the damping of one step, 1 - 0.5 x 0.01 = 0.995, so that the bonnet reaches the
    // stop at exactly 5. The angle would then be 1.55 + 0.05 = 1.60, past 1.571.
    hood.angularVelocity = 5.0f / (1.0f - 0.5f * 0.01f) + 0.0f;
    hood.Step(0.01f, {0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(hood.angle, hood.maxAngle);
    EXPECT_NEAR(hood.hitPoints, 0.5f - 0.09f, 2e-3f);
    EXPECT_NEAR(hood.angularVelocity, -3.0f, 0.02f);
    // At its lower stop it bounces without loss.
    const float points = hood.hitPoints;
    hood.angle = 0.01f;
    hood.angularVelocity = -4.0f;
    // The step would reach 0.01 - 0.0398, below zero, so the angle is held at 0 and the speed
    // changes sign. The hit points must not move at this stop.
    hood.Step(0.01f, kZeroVector3);
    EXPECT_FLOAT_EQ(hood.angle, 0.0f);
    EXPECT_GT(hood.angularVelocity, 0.0f);
    EXPECT_FLOAT_EQ(hood.hitPoints, points);

    // Hard braking lifts the bonnet again and again until it comes off; sideways jolts
    // slam the door until it does too. The car's update runs the step.
    int frames = 0;
    while ((!door.FallenOff() || !hood.FallenOff()) && frames < 20000) {
        // The push changes direction every 30 frames, half a second, so the parts are thrown from
        // one stop to the other. The limit of 20000 frames ends the loop if a part never comes
        // off.
        const float phase = (frames / 30) % 2 == 0 ? 1.0f : -1.0f;
        car->UpdateDamageObjects(1.0f / 60.0f, {phase * 4000.0f, 0.0f, phase * 4000.0f});
        ++frames;
    }
    // A part that has come off stays in the car's list, so the references taken above are still
    // good and the part goes on being stepped as a falling one.
    EXPECT_TRUE(door.FallenOff());
    EXPECT_TRUE(hood.FallenOff());
    EXPECT_EQ(door.hingeSphere, nullptr);  // out of the physics world
    // Fallen: 1.57 units a second faster downwards each frame of 1/60... of 0.016 s.
    const float before = hood.velocity.y;
    hood.Step(0.016f, kZeroVector3);
    // 1.5696 is 98.1 x 0.016, the downward acceleration times the step.
    EXPECT_NEAR(hood.velocity.y - before, -1.5696f, 1e-3f);
}

TEST_F(CarTest, APivotOnTheHingeLineCannotSwing) {
    qzCarSetup setup;
    qzCar car(&level, Type(u"Runner"), setup);
    qzCar::DamageObject part;
    // The bonnet's pivot at z = -20 gave a range of 0 to 90 degrees. Here z is 0 and the pivot is
    // displaced along x alone, which favours neither direction, so both limits are 0 and the part
    // stays put.
    part.SetUp(&car, 0, kZeroVector3, qzQuaternion(), {5.0f, 0.0f, 0.0f}, false, nullptr);
    EXPECT_FLOAT_EQ(part.minAngle, 0.0f);
    EXPECT_FLOAT_EQ(part.maxAngle, 0.0f);
}

TEST_F(CarTest, ADestroyedCarLeavesNothingThatPointsAtIt) {
    qzCar* car = SpawnAtStart(u"Runner");
    auto mesh = DamagedChassis(*car->Type());
    car->BuildDamageObjects(*mesh);
    // The id is read now because the special can no longer be reached through the car once that is
    // destroyed.
    const int32_t specialId = car->GetSpecial()->GetEntityId();
    // Boost and special are both left running, so the teardown has to deal with active parts and
    // not only idle ones.
    car->GetBoost()->SetPressed(true);
    car->GetSpecial()->SwitchOn();
    car->Destroy(1);
    EXPECT_EQ(context.manager->GetEntity(specialId), nullptr);
    // Everything left keeps running: the physics world (the door's sphere is gone), the
    // updates of the manager's entities.
    Run(nullptr, 30);
    float dt = 1.0f / 60.0f;
    // The broadcast reaches every entity still in the manager; one that kept a pointer to the
    // destroyed car would follow it here.
    context.manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof dt, 0);
}

TEST_F(CarTest, ASpecialThatLeavesFirstIsForgottenByItsCar) {
    qzCar* car = SpawnAtStart(u"Runner");
    qzCarSpecial* special = car->GetSpecial();
    int32_t lowId = 5;  // below the car's: the teardown reaches it first
    SendMessageTo(car, qzMessages::qzCarInit, &lowId);
    ASSERT_EQ(special->GetEntityId(), 5);
    // The special goes while its car lives on. The car has to clear its pointer at that moment, or
    // its own teardown would use an object that no longer exists.
    context.manager->DestroyEntity(special, 1);
    EXPECT_EQ(car->GetSpecial(), nullptr);
    car->Destroy(1);
}

// The demo race's floodlight over the start line: a car on the grid answers its reach test and
// is among the objects it lights; a car far down the road is not. The car's own table keeps its
// forty rows: the answer is its base's.
TEST_F(CarTest, TheStartFloodlightLightsACarOnTheGrid) {
    qzCar* grid = SpawnAtStart(u"Runner");
    qzCar* away = new qzCar(&level, Type(u"Runner"), qzCarSetup());
    const TrackPoint far = DemoTrackPoint(DemoTrackLength() * 0.5f);
    qzCar::Spawn(away, far.position, Heading(far.forward), kZeroVector3, 0);
    EXPECT_EQ(grid->MessageTable().Rows().size(), 40u);
    // The car answers the light test although its own table has no row for it, so the lookup has
    // to go on into the base class.
    EXPECT_TRUE(grid->HandlesMessage(qzMessages::qzLightTest.Id()));

    qzCreateSpotLight* flood = nullptr;
    for (int32_t id : AddDemoRaceLighting(context.manager)) {
        // The lighting consists of several entities, and an id may lead to none, so both the
        // pointer and the kind are checked before the static cast.
        if (qzEntity* entity = context.manager->GetEntity(id);
            entity != nullptr && entity->IsKindOf(qzCreateSpotLight::kTypeId)) {
            flood = static_cast<qzCreateSpotLight*>(entity);
        }
    }
    ASSERT_NE(flood, nullptr);
    // What the floodlight's precache makes where there is a video device.
    auto* spot = new qzSpotLight;
    spot->position = flood->position;
    spot->orientation = flood->orientation;
    flood->CopyToSpotLight(*spot);
    context.manager->AddEntity(spot);
    int32_t sender = 0;
    // The light has to be triggered before it is drawn; the render message below then makes it
    // gather the objects it lights.
    SendMessageTo(spot, qzMessages::qzTriggerMessage, &sender);
    ASSERT_TRUE(spot->IsActive());

    qzCamera camera;
    qzRender view;
    view.camera = &camera;
    SendMessageTo(spot, qzMessages::qzRender, &view);
    // The list must hold the grid car alone, since the other one stands half a lap away.
    EXPECT_EQ(spot->LitObjects(), std::vector<int32_t>{grid->GetEntityId()});
}

TEST(CarStandIns, SayOnceThatTheyAreNotThere) {
    static int run = 0;  // a fresh subject for each repetition of the test
    // The notice is given once per subject for the life of the process, so a repeated run in the
    // same process needs a new name: A for the first run, B for the second, and so on.
    const std::u16string subject = u"Test subject " + std::u16string(1, u'A' + run++ % 26);
    LogCapture log;
    NotYetForCar(subject.c_str(), u"test subsystem");
    NotYetForCar(subject.c_str(), u"test subsystem");
    EXPECT_EQ(log.Count(subject + u" is not available yet: this version has no test subsystem"),
              1u);
}

TEST_F(CarTest, LightFadesRiseAndFallAtTheirRates) {
    qzCar* car = SpawnAtStart(u"Runner");
    float dt = 0.05f;
    car->headlights = true;
    SendMessageTo(car, qzMessages::qzUpdate, &dt);
    SendMessageTo(car, qzMessages::qzUpdate, &dt);
    // Fading in runs at 10 a second, so two updates of 0.05 s reach 1. Fading out below runs at
    // half that rate, 5 a second.
    EXPECT_FLOAT_EQ(car->lightFades[0], 1.0f);  // on after 0.1 s
    EXPECT_FLOAT_EQ(car->lightFades[1], 1.0f);  // brake light with the headlights
    car->headlights = false;
    dt = 0.1f;
    SendMessageTo(car, qzMessages::qzUpdate, &dt);
    EXPECT_NEAR(car->lightFades[0], 0.5f, 1e-6f);
    SendMessageTo(car, qzMessages::qzUpdate, &dt);
    EXPECT_FLOAT_EQ(car->lightFades[0], 0.0f);  // out in 0.2 s
    EXPECT_FLOAT_EQ(car->lightFades[2], 0.0f);
}

}  // namespace

namespace {

TEST(CarSounds, EngineLayersRampAndCrashesPickTheirList) {
    qzCarEngineSound layer;
    layer.startRpm0 = 1000.0f;
    layer.startRpm1 = 2000.0f;
    layer.endRpm0 = 4000.0f;
    layer.endRpm1 = 5000.0f;
    layer.volumeScale = 0.8f;
    layer.pitchStart = 0.5f;
    layer.pitchEnd = 1.5f;
    layer.accelScale = 1.0f;
    struct Row {
        float x;
        float throttle;
        float volume;
        float pitch;
    };
    // Pitch runs in a straight line from startRpm0 to endRpm1 and is held outside them: at 1250 it
    // is 0.5 + 250 / 4000 = 0.5625, at 3000 it is 1.0. Volume has its own ramps, up between 1000
    // and 2000 and down between 4000 and 5000.
    const Row rows[] = {
        {500.0f, 1.0f, 0.0f, 0.5f},                    // below the ramp
        {1250.0f, 1.0f, 0.8f * 0.5f, 0.5f + 0.0625f},  // a quarter up: sqrt(0.25)
        {3000.0f, 1.0f, 0.8f, 0.5f + 0.5f},            // full
        {3000.0f, 0.0f, 0.0f, 1.0f},                   // accel scale 1: off throttle silent
        {6000.0f, 1.0f, 0.0f, 1.5f},                   // past the end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_NEAR(EngineLayerVolume(layer, row.x, 0.5f, row.throttle), row.volume, 1e-5f);
        EXPECT_NEAR(EngineLayerPitch(layer, row.x), row.pitch, 1e-5f);
    }
    layer.accelScale = -1.0f;  // an off-throttle layer
    // A negative scale turns the throttle round: full volume with the pedal released and silence
    // with it pressed, so a pair of layers can trade places.
    EXPECT_NEAR(EngineLayerVolume(layer, 3000.0f, 0.5f, 0.0f), 0.8f, 1e-5f);
    EXPECT_NEAR(EngineLayerVolume(layer, 3000.0f, 0.5f, 1.0f), 0.0f, 1e-5f);

    // A speed exactly on a limit belongs to the lower level: 75 is still 3, and only more than 75
    // gives 4.
    EXPECT_EQ(CrashSoundLevel(75.0f), 3);
    EXPECT_EQ(CrashSoundLevel(75.5f), 4);
    EXPECT_EQ(CrashSoundLevel(101.0f), 5);
    EXPECT_EQ(CrashSoundLevel(5.0f), 0);
}

}  // namespace

TEST_F(CarTest, ShadowsByQualityAndTheGroundTest) {
    qzCar* player = SpawnAtStart(u"Runner");
    player->computerDriven = false;
    qzCarSetup setup;
    auto* traffic = new qzCar(&level, Type(u"Hauler"), setup);
    traffic->trafficCar = true;
    qzCar::Spawn(traffic, DemoTrackPoint(300.0f).position, qzQuaternion(), kZeroVector3, 0);
    struct Row {
        const char16_t* quality;
        uint8_t player;
        uint8_t traffic;
    };
    // An empty setting counts as no shadows. Levels 1 and 2 give one to the player's car only, and
    // traffic cars need level 3.
    for (const Row& row : {Row{u"", 0, 0}, Row{u"1", 1, 0}, Row{u"2", 1, 0}, Row{u"3", 1, 1}}) {
        ScopedVariable quality(u"LocalShadowQuality", row.quality);
        // Fresh requests for each row, so that an answer from the previous quality cannot be taken
        // for this one.
        qzComputeShadow a(nullptr);
        qzComputeShadow b(nullptr);
        SendMessageTo(player, qzMessages::qzComputeShadow, &a);
        SendMessageTo(traffic, qzMessages::qzComputeShadow, &b);
        EXPECT_EQ(a.goOn, row.player);
        EXPECT_EQ(b.goOn, row.traffic);
        // The position is filled in even when the answer is no shadow.
        EXPECT_EQ(a.position, player->GetPosition());
    }

    // Seconds since each wheel last touched, against the threshold of 0.15.
    for (int i = 0; i < qzCar::kWheels; ++i) {
        player->WheelAt(i).contactValue = 0.15f;
    }
    // A wheel exactly at 0.15 still counts as touching, so the comparison includes the limit.
    EXPECT_TRUE(player->IsOnGround());
    for (int i = 0; i < 2; ++i) {
        player->WheelAt(i).contactValue = 1.0f;
    }
    EXPECT_FALSE(player->IsOnGround());
    player->WheelAt(0).contactValue = 0.1f;
    // One wheel off the road is allowed and two are not: wheel 0 is back below the limit, while
    // wheel 1 is still at 1.0.
    EXPECT_TRUE(player->IsOnGround());
    player->health = 0.0f;
    // The wheels have not changed since the last check, so it is the lost health alone that makes
    // the answer no.
    EXPECT_FALSE(player->IsOnGround());
}
