// The car's contact rules, the damage it takes, and a crash into a wall on the demo track.
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_world.h"
#include "tests/stub_video.h"
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/car/skid_mark_maker.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A game racing a ghost: crashes count without a player's camera near.
class GhostRace : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    bool HasGhostFile() override { return true; }
    qzEntityManager* manager = nullptr;
};

class CarContacts : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        rotation = startRotation;
        ghostRace.manager = drive->Level().entityManager;
        saved_ = drive->Level().gameContext;
        drive->Level().gameContext = &ghostRace;
        world.SetCategoryBits(1);
    }
    void TearDown() override {
        drive->Level().gameContext = saved_;
        wall.reset();
        DemoTrackDrive::TearDown();
    }

    qzCar* Spawn(const qzVector3& offset = kZeroVector3) {
        qzCar* car = drive->AddCar(u"Runner", start + offset, rotation);
        for (int i = 0; i < 30; ++i) {
            drive->Step();
        }
        return car;
    }
    qzContactInfo Contact(qzGeometry& mine, qzGeometry& other, const qzVector3& normal) {
        qzContactInfo contact;
        contact.geometry = &mine;
        contact.otherGeometry = &other;
        contact.normal = normal;
        contact.depth = 0.01f;
        return contact;
    }
    // A wall across the road `distance` ahead of the start, touching the ground.
    void BuildWall(float distance) {
        const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(rotation));
        wall = std::make_unique<qzBoxGeometry>(qzVector3{400.0f, 100.0f, 20.0f});
        wall->SetCategoryBits(1);
        wall->SetCollideBits(0xFFFFFFEFu);
        wall->SetPosition(start + forward * distance + qzVector3{0.0f, 50.0f, 0.0f});
        wall->SetQuaternion(rotation);
        wall->AddToWorld(drive->Level().physicsWorld);
    }

    qzQuaternion rotation;
    GhostRace ghostRace;
    qzGameContext* saved_ = nullptr;
    qzBoxGeometry world{{10.0f, 10.0f, 10.0f}};  // stands for the level's static geometry
    std::unique_ptr<qzBoxGeometry> wall;
};

TEST_F(CarContacts, FrictionlessWheelsOnTheGroundAndAgainstWalls) {
    qzCar* car = Spawn();
    qzCar::Wheel& wheel = car->WheelAt(0);

    qzContactInfo ground = Contact(wheel.sphere, world, {0.0f, 1.0f, 0.0f});
    wheel.contactValue = 1.0f;
    wheel.compression = 0.0f;
    SendMessageTo(car, qzMessages::qzContact, &ground);
    EXPECT_EQ(ground.mu, 0.0f);
    EXPECT_EQ(ground.mu2, 0.0f);
    EXPECT_EQ(ground.body, &car->Body());
    EXPECT_EQ(wheel.contactValue, 0.0f);
    EXPECT_FLOAT_EQ(wheel.compression, 0.05f);
    EXPECT_FLOAT_EQ(ground.softErp, car->Type()->suspensionERP);
    EXPECT_FLOAT_EQ(ground.softCfm, car->Type()->suspensionCFM);
    EXPECT_EQ(ground.keep, 1);

    // A wall: not on the ground, but the suspension still takes the push.
    qzContactInfo side = Contact(wheel.sphere, world, {1.0f, 0.0f, 0.0f});
    wheel.contactValue = 1.0f;
    SendMessageTo(car, qzMessages::qzContact, &side);
    EXPECT_EQ(wheel.contactValue, 1.0f);
    EXPECT_FLOAT_EQ(wheel.compression, 0.1f);
    // A zero normal (a degenerate contact) is no ground either.
    qzContactInfo degenerate = Contact(wheel.sphere, world, kZeroVector3);
    SendMessageTo(car, qzMessages::qzContact, &degenerate);
    EXPECT_EQ(wheel.contactValue, 1.0f);

    // A destroyed car grips.
    car->health = 0.0f;
    qzContactInfo dead = Contact(car->ChassisBox(), world, {0.0f, 1.0f, 0.0f});
    SendMessageTo(car, qzMessages::qzContact, &dead);
    EXPECT_EQ(dead.mu, 500.0f);
}

TEST_F(CarContacts, DamageRules) {
    qzCar* car = Spawn();
    const float full = car->maxHealth;
    struct Row {
        const char* what;
        float amount;
        int32_t kind;
        qzGeometry* geometry;
        float health;  // after, from full
    };
    const Row rows[] = {
        {"plain", 50.0f, 2, nullptr, full - 50.0f},
        {"on the chassis", 50.0f, 2, &car->ChassisBox(), full - 50.0f},
        {"on a wheel: ignored", 50.0f, 2, &car->WheelAt(0).sphere, full},
        {"0.1 or less changes nothing", 0.1f, 2, nullptr, full},
        {"an impact scaled and capped", 1.0e6f, 1, nullptr, full - 0.2f * full},
        {"without AllowCarDestroy never below 1", 1.0e6f, 2, nullptr, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        car->health = full;
        qzDamageMessageInfo damage;
        damage.amount = row.amount;
        damage.kind = row.kind;
        damage.geometry = row.geometry;
        SendMessageTo(car, qzMessages::qzDamageMessage, &damage);
        EXPECT_FLOAT_EQ(car->health, row.health);
    }
    ScopedVariable destroy(u"AllowCarDestroy", u"1");
    car->health = full;
    qzDamageMessageInfo damage;
    damage.amount = 1.0e6f;
    damage.kind = 2;
    SendMessageTo(car, qzMessages::qzDamageMessage, &damage);
    EXPECT_EQ(car->health, 0.0f);
    // Dead: nothing more.
    SendMessageTo(car, qzMessages::qzDamageMessage, &damage);
    EXPECT_EQ(car->health, 0.0f);
}

TEST_F(CarContacts, CarsThatTouchScoreNoNearMiss) {
    qzCar* a = Spawn();
    qzCar* b = Spawn({0.0f, 0.0f, 200.0f});
    qzCollisionInfo pass{&a->BoundingSphere(), &b->ChassisBox(), 1};
    SendMessageTo(a, qzMessages::qzCollisionCull, &pass);
    EXPECT_EQ(pass.keep, 0);
    ASSERT_EQ(a->nearMissRecords.size(), 1u);
    EXPECT_EQ(a->nearMissRecords[0].carId, b->GetEntityId());
    EXPECT_TRUE(a->nearMissRecords[0].isNew);
    EXPECT_FALSE(a->nearMissRecords[0].ignored);

    qzContactInfo touch = Contact(b->ChassisBox(), a->ChassisBox(), {0.0f, 0.0f, 1.0f});
    touch.otherHandler = a;
    touch.otherBody = &a->Body();
    SendMessageTo(b, qzMessages::qzContact, &touch);
    EXPECT_TRUE(a->nearMissRecords[0].ignored);

    // Geometries of one owner never meet.
    qzCollisionInfo self{&a->ChassisBox(), &a->WheelAt(0).sphere, 1};
    SendMessageTo(a, qzMessages::qzCollisionCull, &self);
    EXPECT_EQ(self.keep, 0);
}

TEST_F(CarContacts, AWallAboveTheCrashSpeedStartsACrashBelowItTheBlowDamages) {
    ScopedVariable crashing(u"AllowCrashing", u"1");
    const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(rotation));
    // Runner's "CrashSpeed" 220: a crash needs 0.75 v^2 above (220 x 2.78)^2, v above 705.6.
    // The car backs into the wall: in front, its wheels stand out past the chassis box (which
    // is shortened at the front) and would take the blow.
    struct Row {
        const char* what;
        float speed;
        bool crashes;
    };
    for (const Row& row : {Row{"fast", 800.0f, true}, Row{"slower", 600.0f, false}}) {
        SCOPED_TRACE(row.what);
        BuildWall(-600.0f);
        qzCar* car = Spawn();
        car->Body().SetLinearVel(forward * -row.speed);
        const float before = car->health;
        bool crashed = false;
        for (int i = 0; i < 90; ++i) {
            drive->Step();
            crashed = crashed || car->crashTimer > 0.0f;
            ASSERT_TRUE(std::isfinite(car->GetPosition().x));
        }
        EXPECT_EQ(crashed, row.crashes);
        if (row.crashes) {
            // The crash takes the blow: no force damage while it runs.
            EXPECT_EQ(car->health, before);
        } else {
            EXPECT_LT(car->health, before);
        }
        car->Destroy(1);
        wall.reset();
    }

    // Standing against the wall: no damage.
    BuildWall(-70.0f);
    qzCar* car = Spawn();
    const float before = car->health;
    for (int i = 0; i < 120; ++i) {
        drive->Step();
    }
    EXPECT_EQ(car->crashTimer, 0.0f);
    EXPECT_EQ(car->health, before);
}

// A skid-mark entity that remembers what the wheels asked of it, and the maker that hands it out.
class MarkRecorder : public qzEntity, public qzSkidMarkTrail {
    QZ_CLASS(MarkRecorder, qzEntity)
public:
    struct Mark {
        qzVector3 point, direction, normal;
        float forwardOffset;
    };
    void AddMark(const qzVector3& point, const qzVector3& direction, const qzVector3& normal,
                 float forwardOffset) override {
        marks.push_back({point, direction, normal, forwardOffset});
    }
    void Register(bool keep) override { registers.push_back(keep); }
    std::vector<Mark> marks;
    std::vector<bool> registers;
};

class RecordingMarkMaker : public qzSkidMarkMaker {
public:
    qzEntity* TakeSkidMarks(qzLevelMLP* level) override {
        ++taken;
        if (released != nullptr) {
            return std::exchange(released, nullptr);
        }
        auto* made = new MarkRecorder;
        level->entityManager->AddEntity(made);
        return made;
    }
    qzSkidMarkTrail* AsTrail(qzEntity* entity) override {
        return entity != nullptr && entity->IsKindOf(MarkRecorder::kTypeId)
                   ? static_cast<MarkRecorder*>(entity)
                   : nullptr;
    }
    MarkRecorder* released = nullptr;
    int32_t taken = 0;
};

TEST_F(CarContacts, ASkiddingWheelLaysMarksAndHandsItsEntityBack) {
    StubVideo video;
    SetCurrentVideoDevice(&video);
    RecordingMarkMaker maker;
    SetSkidMarkMaker(&maker);
    qzCar* car = Spawn();
    car->engineSpeed = 0.0f;
    car->engineSpeedToSend = 2000.0f;  // wheels spinning far above the engine: a burnout
    auto touch = [&](int32_t index, const qzVector3& at) {
        for (int32_t i = 0; i < 4; ++i) {
            car->WheelAt(i).contactValue = 0.0f;
        }
        qzContactInfo ground = Contact(car->WheelAt(index).sphere, world, {0.0f, 1.0f, 0.0f});
        ground.position = at;
        SendMessageTo(car, qzMessages::qzContact, &ground);
    };
    const qzVector3 at = start;
    touch(2, at);
    ASSERT_EQ(maker.taken, 1);
    const int32_t id = car->WheelAt(2).skidMarksId;
    auto* recorder = static_cast<MarkRecorder*>(drive->Level().entityManager->GetEntity(id));
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(recorder->marks.size(), 1u);
    // A unit above the contact along its normal (the demo car's wheels need no offset); wheel 2
    // marks ahead by the speed's travel in 0.025 s.
    EXPECT_NEAR(recorder->marks[0].point.y, at.y + 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(recorder->marks[0].forwardOffset, 0.025f * Vector3Length(car->GetLinearVel()));
    EXPECT_EQ(recorder->marks[0].normal.y, 1.0f);

    // The next mark waits for its 0.025 s (two physics steps of 1/60).
    touch(2, at);
    EXPECT_EQ(recorder->marks.size(), 1u);
    touch(2, at);
    EXPECT_EQ(recorder->marks.size(), 2u);
    EXPECT_TRUE(recorder->registers.empty());
    // A jump of more than 10 units since the last contact starts a new strip first.
    touch(2, at);
    touch(2, at + qzVector3{11.0f, 0.0f, 0.0f});
    EXPECT_EQ(recorder->registers, std::vector<bool>{true});
    EXPECT_EQ(recorder->marks.size(), 3u);

    // Front wheels mark without a forward offset, each with an entity of its own.
    touch(0, at);
    EXPECT_EQ(maker.taken, 2);
    EXPECT_NE(car->WheelAt(0).skidMarksId, id);

    // No longer skidding: the entity goes back to the list and the wheel forgets it; the next
    // skid takes it again.
    car->engineSpeedToSend = 0.0f;
    touch(2, at);
    EXPECT_EQ(recorder->registers, (std::vector<bool>{true, false}));
    EXPECT_EQ(car->WheelAt(2).skidMarksId, 0);
    maker.released = recorder;
    car->engineSpeedToSend = 2000.0f;
    car->WheelAt(2).markTimer = 0.0f;
    touch(2, at);
    EXPECT_EQ(car->WheelAt(2).skidMarksId, id);

    // An entity that went while the wheel held it is simply gone: the wheel takes another.
    drive->Level().entityManager->DestroyEntity(recorder, 1);
    car->WheelAt(2).markTimer = 0.0f;
    touch(2, at);
    EXPECT_EQ(maker.taken, 4);
    EXPECT_NE(car->WheelAt(2).skidMarksId, id);

    SetSkidMarkMaker(nullptr);
    SetCurrentVideoDevice(nullptr);
}

}  // namespace
