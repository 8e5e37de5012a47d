// The combat driver on the demo track, headless: it closes on its target, keeps under its speed
// limit, comes round when it starts facing away, backs out when it cannot move, stops short of
// a point target, picks its target by priority and distance, and waits (saying so once) when it
// has nothing to hunt. The mission action that makes it is driven here too, on real cars.
#include "vehicles/drivers/ai_driver.h"

#include "foundation/entity_manager.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/create_ai_driver.h"
#include "tests/log_capture.h"
#include "tests/vehicles/drive_fixture.h"
#include "tools/demo_worlds.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An entity that answers as a target with what the test sets.
class FakeTarget : public qzEntity {
    QZ_CLASS_NAMED(FakeTarget, qzEntity, "qzTestAITarget",
                   QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage))
public:
    void OnTargetMessage(qzTargetMessageInfo* answer) {
        answer->position = position;
        answer->priority = priority;
        answer->maxHealth = maxHealth;
    }
    qzVector3 position;
    float priority = 1.0f;
    float maxHealth = 100.0f;
};

// An entity that answers nothing.
class Mute : public qzEntity {
    QZ_CLASS_NAMED(Mute, qzEntity, "qzTestAIMute")
};

// A ray that reports every contact it meets in the world, as the space's plain test finds them.
class RayCounter : public qzEntity {
    QZ_CLASS_NAMED(RayCounter, qzEntity, "qzTestAIRayCounter",
                   QZ_ON(qzMessages::qzContact, OnContact))
public:
    void OnContact(qzContactInfo* contact) {
        contact->keep = 0;
        ++contacts;
    }
    int contacts = 0;
};

float Distance(const qzVector3& a, const qzVector3& b) {
    const qzVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.z * d.z);
}

class AIDriverTest : public DemoTrackDrive {
protected:
    qzEntityManager* Manager() { return drive->Level().entityManager; }

    // A car `along` units round the loop, facing along the road (or against it).
    qzCar* PlaceCar(const char16_t* type, float along, bool backwards = false) {
        const TrackPoint point = DemoTrackPoint(along);
        const float heading =
            std::atan2(-point.forward.x, -point.forward.z) + (backwards ? 3.14159265f : 0.0f);
        return drive->AddCar(type, point.position + qzVector3{0.0f, 20.0f, 0.0f},
                             QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, heading));
    }

    qzAIDriver* Drive(qzCar* car, std::vector<int32_t> sources) {
        auto* driver = new qzAIDriver(&drive->Level());
        driver->carId = car->GetEntityId();
        driver->targetSources = std::move(sources);
        EXPECT_TRUE(driver->Spawn(0));
        return driver;
    }

    template <class Watch>
    void Run(float seconds, Watch&& watch) {
        const int32_t steps = static_cast<int32_t>(seconds / drive->StepLength());
        for (int32_t i = 0; i < steps; ++i) {
            drive->Step();
            watch();
        }
    }
    void Run(float seconds) {
        Run(seconds, [] {});
    }
};

TEST_F(AIDriverTest, ItClosesOnAStandingCarAndComesRoundWhenItStartsFacingAway) {
    struct Case {
        const char* name;
        float hunterAt;
        bool backwards;
    };
    // On the main straight, clear of the start gantry's posts.
    const Case cases[] = {{"facing it", 1000.0f, false}, {"turned round", 1000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzCar* prey = PlaceCar(u"Hauler", c.hunterAt + 1800.0f);
        qzCar* hunter = PlaceCar(u"Runner", c.hunterAt, c.backwards);
        ASSERT_NE(prey, nullptr);
        ASSERT_NE(hunter, nullptr);
        qzAIDriver* driver = Drive(hunter, {prey->GetEntityId()});
        const int32_t driverId = driver->GetEntityId();
        const float start = Distance(hunter->GetPosition(), prey->GetPosition());
        float closest = start;
        Run(20.0f, [&] {
            closest = std::min(closest, Distance(hunter->GetPosition(), prey->GetPosition()));
        });
        EXPECT_EQ(driver->targetId, prey->GetEntityId());
        EXPECT_EQ(driver->targetIds[0], prey->GetEntityId());
        EXPECT_LT(closest, 400.0f) << "from " << start;
        hunter->Destroy(1);
        prey->Destroy(1);
        Run(0.1f);  // the driver goes on its next update, with its car gone
        EXPECT_EQ(Manager()->GetEntity(driverId), nullptr);
    }
}

TEST_F(AIDriverTest, AProbeAnswersAsARayReportingEveryContactWould) {
    // The probe stops at its first contact; a plain ray of the same bits finds them all.
    qzCar* car = PlaceCar(u"Runner", 0.0f);
    ASSERT_NE(car, nullptr);
    qzAIDriver* driver = Drive(car, {});
    RayCounter counter;
    qzRayGeometry plain(100.0f);
    plain.owner = &counter;
    plain.SetCategoryBits(16);
    plain.SetCollideBits(1);
    plain.flags |= qzGeometry::Active;
    plain.AddToWorld(drive->Level().physicsWorld);
    auto plainHit = [&](const qzVector3& origin, const qzVector3& direction, float length) {
        counter.contacts = 0;
        plain.SetLength(length);
        plain.Set(origin, direction);
        plain.CollideWithWorld();
        return counter.contacts > 0;
    };
    struct Ray {
        const char* name;
        float up;     // the origin's height over the road
        float ahead;  // along the road from the point
        bool down;    // else along the road
        float length;
    };
    // The driver's own probes: the ground ahead from above and from the body, the way ahead.
    const Ray rays[] = {{"far ground", 99.5f, 300.0f, true, 100.0f},
                        {"near ground", 10.0f, 300.0f, true, 75.0f},
                        {"high above", 200.0f, 0.0f, true, 75.0f},
                        {"way ahead", 10.0f, 0.0f, false, 100.0f}};
    int hits = 0;
    int misses = 0;
    for (float along = 0.0f; along < DemoTrackLength(); along += 61.0f) {
        const TrackPoint point = DemoTrackPoint(along);
        for (const Ray& ray : rays) {
            for (float side : {-300.0f, 0.0f, 120.0f}) {
                const qzVector3 origin = point.position + point.forward * ray.ahead +
                                         point.inside * side + qzVector3{0.0f, ray.up, 0.0f};
                const qzVector3 direction = ray.down ? qzVector3{0.0f, -1.0f, 0.0f} : point.forward;
                const bool expected = plainHit(origin, direction, ray.length);
                ASSERT_EQ(driver->Cast(origin, direction, ray.length), expected)
                    << ray.name << " at " << along << ", " << side << " aside";
                if (expected) {
                    // Where it met the world lies on the ray.
                    const qzVector3 towards = driver->hitPosition - origin;
                    EXPECT_NEAR(Vector3Length(towards), Vector3Dot(towards, direction), 0.01f);
                    EXPECT_LE(Vector3Dot(towards, direction), ray.length + 0.01f);
                }
                (expected ? hits : misses) += 1;
            }
        }
    }
    // Both answers came up often.
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);

    // A cast whose origin the ray refuses leaves the next one pointing where it asks.
    const TrackPoint point = DemoTrackPoint(0.0f);
    const qzVector3 above = point.position + qzVector3{0.0f, 10.0f, 0.0f};
    const qzVector3 down{0.0f, -1.0f, 0.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    driver->Cast(above, point.forward, 100.0f);
    driver->Cast({nan, nan, nan}, down, 75.0f);
    ASSERT_TRUE(plainHit(above, down, 75.0f));
    EXPECT_TRUE(driver->Cast(above, down, 75.0f));
    plain.RemoveFromWorld(drive->Level().physicsWorld);
}

TEST_F(AIDriverTest, ItKeepsUnderItsMaximumSpeed) {
    qzCar* prey = PlaceCar(u"Hauler", 4000.0f);
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    ASSERT_NE(hunter, nullptr);
    qzAIDriver* driver = Drive(hunter, {prey->GetEntityId()});
    driver->maximumSpeed = 400.0f;
    float fastest = 0.0f;
    Run(8.0f, [&] { fastest = std::max(fastest, Vector3Length(hunter->GetLinearVel())); });
    EXPECT_GT(fastest, 300.0f);  // it did drive
    EXPECT_LT(fastest, 400.0f * 1.05f);
}

TEST_F(AIDriverTest, ACarThatCannotMoveBacksOutAfterThreeSecondsAndSkipsTheNearProbe) {
    qzCar* prey = PlaceCar(u"Hauler", 3000.0f);
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    qzAIDriver* driver = Drive(hunter, {prey->GetEntityId()});
    driver->throttleLevel = 0.0f;  // no power at all: it stays below speed 10
    float backedOutAt = 0.0f;
    float clock = 0.0f;
    Run(5.0f, [&] {
        clock += drive->StepLength();
        if (backedOutAt == 0.0f && hunter->gear == -1) {
            backedOutAt = clock;
            EXPECT_GT(driver->reverseTime, 0.95f);
            EXPECT_GT(driver->probePause, 1.95f);
        }
    });
    // Just over 3 s below speed 10 (the car settles onto its wheels first).
    EXPECT_GT(backedOutAt, 3.0f);
    EXPECT_LT(backedOutAt, 3.6f);
    // The stuck time was kept, so the first slow frame after backing up backs it up again.
    EXPECT_GT(driver->stuckTime, 3.0f);
    EXPECT_EQ(hunter->gear, -1);
    EXPECT_GT(driver->reverseTime, 0.0f);
}

TEST_F(AIDriverTest, ItStopsShortOfAPointTargetButNotOfAVehicle) {
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    auto* point = new FakeTarget;
    Manager()->AddEntity(point);
    point->position = hunter->GetPosition() + qzVector3{0.0f, 0.0f, -200.0f};
    point->maxHealth = 0.0f;
    Drive(hunter, {point->GetEntityId()});
    Run(0.5f);
    EXPECT_EQ(hunter->throttle, 0.0f);
    EXPECT_EQ(hunter->brake, 1.0f);
    EXPECT_EQ(hunter->steering, 0.0f);
    point->maxHealth = 100.0f;  // now a vehicle: it drives on
    Run(0.5f);
    EXPECT_GT(hunter->throttle, 0.0f);
}

TEST_F(AIDriverTest, TheTargetIsTheHighestPriorityThenTheNearest) {
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    auto* driver = Drive(hunter, {});
    const qzVector3 at = hunter->GetPosition();
    auto add = [&](float priority, float distance) {
        auto* target = new FakeTarget;
        Manager()->AddEntity(target);
        target->priority = priority;
        target->position = at + qzVector3{distance, 0.0f, 0.0f};
        return target->GetEntityId();
    };
    const int32_t nearLow = add(1.0f, 100.0f);
    const int32_t farLow = add(1.0f, 900.0f);
    const int32_t farHigh = add(2.0f, 5000.0f);
    const int32_t none = add(0.0f, 10.0f);
    auto* mute = new Mute;
    Manager()->AddEntity(mute);
    struct Case {
        std::vector<int32_t> sources;
        int32_t chosen;
    };
    const Case cases[] = {
        {{farLow, nearLow}, nearLow},
        {{nearLow, farLow}, nearLow},
        {{nearLow, farHigh, farLow}, farHigh},
        {{none}, 0},                              // priority 0 is no target
        {{mute->GetEntityId(), farLow}, farLow},  // one that does not answer is never chosen
        {{123456, farLow}, farLow},  // a source that does not exist is its own candidate
        {{}, 0},
    };
    for (const Case& c : cases) {
        driver->targetSources = c.sources;
        EXPECT_EQ(driver->ChooseTarget(at), c.chosen);
    }
}

TEST_F(AIDriverTest, WithNothingToHuntTheCarWaitsOnItsBrakesAndTheDriverSaysSoOnce) {
    for (bool withSource : {false, true}) {
        SCOPED_TRACE(withSource);
        qzCar* hunter = PlaceCar(u"Runner", withSource ? 1000.0f : 0.0f);
        auto* mute = new Mute;
        Manager()->AddEntity(mute);
        LogCapture log;
        const qzVector3 start = hunter->GetPosition();
        Drive(hunter,
              withSource ? std::vector<int32_t>{mute->GetEntityId()} : std::vector<int32_t>{});
        Run(2.0f);
        EXPECT_EQ(hunter->throttle, 0.0f);
        EXPECT_EQ(hunter->brake, 1.0f);
        EXPECT_LT(Distance(hunter->GetPosition(), start), 20.0f);
        size_t said = 0;
        for (const std::u16string& line : log.Lines()) {
            said += line.starts_with(u"The combat driver has no target");
        }
        EXPECT_EQ(said, 1u);
    }
}

TEST_F(AIDriverTest, ADeadCarStopsItsDriver) {
    qzCar* prey = PlaceCar(u"Hauler", 3000.0f);
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    qzAIDriver* driver = Drive(hunter, {prey->GetEntityId()});
    Run(1.0f);
    EXPECT_GT(hunter->throttle, 0.0f);
    hunter->health = 0.0f;
    Run(0.1f);
    EXPECT_EQ(driver->enabled, 0);
    EXPECT_EQ(hunter->throttle, 0.0f);
}

TEST_F(AIDriverTest, WithWeaponsAllowedItKeepsItsFiringRhythm) {
    qzCar* prey = PlaceCar(u"Hauler", 3000.0f);
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    qzAIDriver* driver = Drive(hunter, {prey->GetEntityId()});
    driver->weaponsAllowed = 1;
    Run(5.0f);
    // Aimed shots every 2 s while the burst counter is 0: at once, after 2 s and after 4 s, so
    // the next is 1 s away.
    EXPECT_NEAR(driver->fireCountdown, 1.0f, 0.1f);
    EXPECT_EQ(driver->shotCounter, 0.0f);
}

// While the game records ghosts the car carries an empty run, which goes with its driver.
TEST_F(AIDriverTest, WhileGhostsAreRecordedTheCarCarriesAnEmptyRunOfItsDriver) {
    class Recording : public qzGameContext {
    public:
        bool HasGhostFile() override { return true; }
    } recording;
    qzGameContext* session = drive->Level().gameContext;
    qzCar* hunter = PlaceCar(u"Runner", 0.0f);
    drive->Level().gameContext = &recording;
    qzAIDriver* driver = Drive(hunter, {});
    drive->Level().gameContext = session;
    ASSERT_NE(hunter->ghost, nullptr);
    EXPECT_TRUE(static_cast<const qzGhost*>(hunter->ghost)->records.empty());
    EXPECT_EQ(hunter->GetDriver(), driver);
    driver->Destroy(1);
    EXPECT_EQ(hunter->ghost, nullptr);  // never left pointing at a freed run
    // Without ghost recording a new driver takes any run off the car.
    hunter->ghost = &recording;
    Drive(hunter, {});
    EXPECT_EQ(hunter->ghost, nullptr);
}

// The mission action on real cars: each source's last car gets a combat driver hunting the
// subjects' cars, an earlier driver goes, and the action then stands for the cars it took.
TEST_F(AIDriverTest, TheMissionActionGivesTheLastCarOfEachSourceAHunter) {
    InstallAITargetLister();
    auto spawner = [&](float along) {
        auto* s = new qzCreateCar;
        s->SetOwner(&drive->Level());
        Manager()->AddEntity(s);
        s->carTypeName = u"Runner";
        const TrackPoint point = DemoTrackPoint(along);
        s->position = point.position + qzVector3{0.0f, 20.0f, 0.0f};
        s->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f},
                                              std::atan2(-point.forward.x, -point.forward.z));
        return s;
    };
    qzCreateCar* prey = spawner(3000.0f);
    qzCreateCar* hunters = spawner(0.0f);
    int32_t sender = 0;
    SendMessageTo(prey, qzMessages::qzTriggerMessage, &sender);
    for (int i = 0; i < 3; ++i) {
        hunters->position.x += 300.0f;
        SendMessageTo(hunters, qzMessages::qzTriggerMessage, &sender);
    }
    ASSERT_EQ(hunters->cars.size(), 3u);
    auto* action = new qzCreateAIDriver;
    action->SetOwner(&drive->Level());
    Manager()->AddEntity(action);
    action->targetList = {hunters->GetEntityId()};
    action->subjectList = {prey->GetEntityId()};
    action->maxVelocity = 900.0f;
    action->lightsOn = 1;
    action->priority = 0.25f;
    SendMessageTo(action, qzMessages::qzTriggerMessage, &sender);

    auto* last = static_cast<qzCar*>(Manager()->GetEntity(hunters->cars.back()));
    auto* first = static_cast<qzCar*>(Manager()->GetEntity(hunters->cars.front()));
    auto* driver = dynamic_cast<qzAIDriver*>(last->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(first->GetDriver(), nullptr);
    EXPECT_EQ(driver->maximumSpeed, 900.0f);
    EXPECT_EQ(driver->targetSources, std::vector<int32_t>{prey->GetEntityId()});
    EXPECT_EQ(driver->weaponsAllowed, 1);
    EXPECT_TRUE(last->headlights);
    EXPECT_EQ(last->priority, 0.25f);
    qzGetTriggerTarget taken;
    SendMessageTo(action, qzMessages::qzGetTriggerTarget, &taken);
    EXPECT_EQ(taken.ids, std::vector<int32_t>{last->GetEntityId()});

    // Pulsed again: the car's driver is replaced.
    const int32_t firstDriver = driver->GetEntityId();
    SendMessageTo(action, qzMessages::qzTriggerMessage, &sender);
    Run(0.1f);
    EXPECT_EQ(Manager()->GetEntity(firstDriver), nullptr);
    ASSERT_NE(dynamic_cast<qzAIDriver*>(last->GetDriver()), nullptr);

    // Through the spawner's answer the driver finds the prey's car.
    const qzVector3 start = last->GetPosition();
    Run(3.0f);
    EXPECT_EQ(dynamic_cast<qzAIDriver*>(last->GetDriver())->targetId, prey->cars.front());
    EXPECT_GT(Distance(last->GetPosition(), start), 150.0f);
}

}  // namespace
