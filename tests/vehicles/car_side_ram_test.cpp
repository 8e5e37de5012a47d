// The side-ram move on the demo coupe (its ram values set for the test: 0.5 s, 20 degrees of
// roll, a 2 s delay, a minimum of 27), and the race-position reactions against a stand-in race
// finish object that offers its standings.
#include "vehicles/car/car_side_ram.h"
#include "model/mesh/mesh_messages.h"
#include "scene/effect_maker.h"
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/car/race_standings.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

class FakeFinish : public qzEntity, public qzRaceStandings {
    QZ_CLASS_NAMED(FakeFinish, qzEntity, "qzFinish")
public:
    void GetRaceEntries(std::vector<Entry>& out) const override { out = entries; }
    bool IsRaceRunning() const override { return true; }
    std::vector<Entry> entries;
};

class SideRam : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        type = CarTypeAt(FindCarTypeIndexByName(u"Runner", false));
        ASSERT_NE(type, nullptr);
        saved = {type->ramTimer, type->ramRotation, type->ramDelay, type->ramMinSpeed,
                 type->ramForce};
        type->ramTimer = 0.5f;
        type->ramRotation = 20.0f;
        type->ramDelay = 2.0f;
        type->ramMinSpeed = 27.0f;
        type->ramForce = 5000.0f;
        if (!type->hasDriverSeat) {
            type->driverSeat = {-7.2f, 13.2f, 5.0f};
            type->hasDriverSeat = true;
        }
        car = drive->AddCar(u"Runner", start, startRotation);
        ASSERT_NE(car, nullptr);
        ram = car->sideRam.get();
        ASSERT_NE(ram, nullptr);
    }
    void TearDown() override {
        if (type != nullptr) {
            type->ramTimer = saved[0];
            type->ramRotation = saved[1];
            type->ramDelay = saved[2];
            type->ramMinSpeed = saved[3];
            type->ramForce = saved[4];
        }
        DemoTrackDrive::TearDown();
    }

    qzVector3 Forward() const {
        return Vector3Rotate({0.0f, 0.0f, -1.0f}, QuaternionToMatrix(car->GetQuaternion()));
    }

    static qzCarInput RamKeys(bool left, bool right) {
        qzCarInput input;
        input.SetWord((left ? 1u << 21 : 0u) | (right ? 1u << 20 : 0u));
        return input;
    }

    qzCarType* type = nullptr;
    std::array<float, 5> saved{};
    qzCar* car = nullptr;
    qzCarSideRam* ram = nullptr;
};

TEST_F(SideRam, TheBodyRollsOverTheMoveAndLevelsInEightTenths) {
    struct Case {
        float timer;
        float direction;
        float degrees;  // the roll about the body's z axis
    } cases[] = {{0.25f, 1.0f, -10.0f}, {0.5f, 1.0f, -20.0f}, {0.9f, 1.0f, -10.0f},
                 {1.3f, 1.0f, 0.0f},    {5.0f, 1.0f, 0.0f},   {0.25f, -1.0f, 10.0f},
                 {0.25f, 0.0f, 0.0f}};  // no move yet
    for (const Case& c : cases) {
        ram->timer = c.timer;
        ram->direction = c.direction;
        qzMatrix m = kIdentityMatrix;
        ram->ApplyRoll(m, 20.0f);
        const float roll = std::atan2(m.m[4], m.m[0]) * 180.0f / 3.14159265f;
        EXPECT_NEAR(roll, c.degrees, 1e-3f) << c.timer << " " << c.direction;
    }
}

TEST_F(SideRam, AHeldKeyStartsOnceAndAgainOnlyAfterTheDelay) {
    EXPECT_EQ(ram->direction, 0.0f);
    std::vector<float> starts;
    const float dt = drive->StepLength();
    for (int frame = 0; frame < 150; ++frame) {
        car->Body().SetLinearVel(Forward() * 300.0f);
        qzCarInput keys = RamKeys(true, false);
        const float before = ram->timer;
        SendMessageTo(car, qzMessages::qzCarInputMessage, &keys);
        if (ram->timer < before) {
            starts.push_back(static_cast<float>(frame) * dt);
            EXPECT_EQ(ram->direction, 1.0f);
            EXPECT_EQ(ram->active, 1);
        }
        drive->Step();
        if (frame == 40) {
            EXPECT_EQ(ram->active, 0);  // over after "RamTimer"
        }
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], 2.0f, dt * 1.5f);
}

TEST_F(SideRam, TheLeftKeyWinsAndTheRightKeyRamsToTheRight) {
    struct Case {
        bool left, right;
        float direction;
    } cases[] = {{true, false, 1.0f}, {false, true, -1.0f}, {true, true, 1.0f}};
    for (const Case& c : cases) {
        ram->active = 0;
        ram->timer = 2.0f;
        car->Body().SetLinearVel(Forward() * 300.0f);
        qzCarInput keys = RamKeys(c.left, c.right);
        SendMessageTo(car, qzMessages::qzCarInputMessage, &keys);
        EXPECT_EQ(ram->active, 1);
        EXPECT_EQ(ram->direction, c.direction);
        EXPECT_FLOAT_EQ(ram->pushRate, c.direction / 0.5f * 5000.0f);
    }
}

// Stands in for an effect: keeps the variables it was told and the placement it was sent.
class CarEffect : public qzEntity {
    QZ_CLASS(CarEffect, qzEntity, QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar),
             QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation))
public:
    explicit CarEffect(const qzSharedString& file) : file(file.View()) {}
    void OnEffectVar(qzUpdateEffectVarMsg* message) {
        variables.push_back(std::u16string(message->name) + u"=" + message->value);
    }
    void OnOrientation(qzUpdateOrientationMsg* message) { placement = message->placement; }
    std::u16string file;
    std::vector<std::u16string> variables;
    qzMatrix placement = kIdentityMatrix;
};

class CarEffectMaker final : public qzEffectMaker {
public:
    qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) override {
        auto* effect = new CarEffect(fileName);
        made.push_back(effect);
        EXPECT_EQ(autoDelete, 1);
        return effect;
    }
    std::vector<CarEffect*> made;
};

// The move's effect, a special's attached effect and its effect at the car: each joins the
// car's manager, gone on a game reset, and knows the car as its owner. (Without a video device
// the car has no model for the attached ones to follow.)
TEST_F(SideRam, TheMoveAndTheSpecialStartTheirEffects) {
    CarEffectMaker maker;
    SetEffectMaker(&maker);
    struct Uninstall {
        ~Uninstall() { SetEffectMaker(nullptr); }
    } uninstall;
    car->Body().SetLinearVel(Forward() * 300.0f);
    ram->TryStart(false, 5000.0f);
    ASSERT_EQ(maker.made.size(), 1u);
    EXPECT_EQ(maker.made[0]->file, u"FX\\UniqueSideRamEffect.xml");
    EXPECT_EQ(car->GetManager()->GetEntity(maker.made[0]->GetEntityId()), maker.made[0]);
    const std::u16string owner =
        u"OwnerID=" + std::u16string(FormatString(u"%d", car->GetEntityId()).View());
    EXPECT_EQ(maker.made[0]->variables, std::vector<std::u16string>{owner});

    const qzCarEffectPair saved = type->specialEffects;
    type->specialEffects = {u"FX\\Aura.xml", u"FX\\Burst.xml"};
    car->UseUniqueSpecial();
    type->specialEffects = saved;
    ASSERT_EQ(maker.made.size(), 3u);
    EXPECT_EQ(maker.made[1]->file, u"FX\\Aura.xml");
    EXPECT_EQ(maker.made[1]->variables, std::vector<std::u16string>{owner});
    EXPECT_EQ(maker.made[2]->file, u"FX\\Burst.xml");
    EXPECT_EQ(maker.made[2]->variables, std::vector<std::u16string>{owner});
    EXPECT_LT(Vector3Length(MatrixTranslation(maker.made[2]->placement) - car->GetPosition()),
              1e-3f);
    for (CarEffect* effect : maker.made) {
        EXPECT_EQ(car->GetManager()->GetEntity(effect->GetEntityId()), effect);
    }
}

TEST_F(SideRam, TheCarMustBeFasterThanTheMinimum) {
    type->ramMinSpeed = 100.0f * 0.27f;
    car->Body().SetLinearVel({100.0f, 0.0f, 0.0f});  // |v| x 0.27 equal to the minimum
    ram->TryStart(false, 5000.0f);
    EXPECT_EQ(ram->active, 0);
    car->Body().SetLinearVel({101.0f, 0.0f, 0.0f});
    ram->TryStart(false, 5000.0f);
    EXPECT_EQ(ram->active, 1);
    EXPECT_LT(Vector3Length(ram->startPosition - car->GetPosition()), 1e-3f);
}

TEST_F(SideRam, TheCameraKeepsToTheLineDuringTheMove) {
    car->Body().SetLinearVel(Forward() * 300.0f);
    ram->TryStart(true, 5000.0f);
    const qzVector3 from = ram->startPosition;
    // The car has moved 10 ahead and 6 sideways: the camera takes the 10 only.
    const qzMatrix turn = QuaternionToMatrix(car->GetQuaternion());
    car->PlaceBody(from + Vector3Rotate({6.0f, 0.0f, -10.0f}, turn), car->GetQuaternion());
    ram->timer = 0.25f;
    qzCamOrientationRequest request;
    SendMessageTo(car, qzMessages::qzCamOrientation, &request);
    const qzVector3 expected = from + Vector3Rotate({0.0f, 0.0f, -10.0f}, turn);
    EXPECT_LT(Vector3Length(request.position - expected), 1e-2f);
    // Halfway back (0.4 s after the move), half the sideways part is taken.
    ram->timer = 0.9f;
    SendMessageTo(car, qzMessages::qzCamOrientation, &request);
    const qzVector3 halfway = from + Vector3Rotate({3.0f, 0.0f, -10.0f}, turn);
    EXPECT_LT(Vector3Length(request.position - halfway), 1e-2f);
}

TEST_F(SideRam, TheDriverLooksAtTheCarRightBehindInTheRace) {
    qzAnimatedDriver* figure = CreateDriverFigure(car, u"Driver");
    ASSERT_NE(figure, nullptr);
    const qzMatrix turn = QuaternionToMatrix(car->GetQuaternion());
    qzCar* behind =
        drive->AddCar(u"Runner", start + Vector3Rotate({60.0f, 0.0f, 150.0f}, turn), startRotation);
    ASSERT_NE(behind, nullptr);
    qzEntityManager* manager = car->GetManager();
    auto* finish = new FakeFinish;
    manager->AddEntity(finish);
    finish->entries = {{behind->GetEntityId(), 2}, {car->GetEntityId(), 1}};

    EXPECT_TRUE(car->UpdateRacePosition());
    EXPECT_EQ(car->racePosition, 1);
    EXPECT_FALSE(car->UpdateRacePosition());

    // Standing still, nobody is looked at; moving, the car behind on the right is.
    figure->lookCooldown = 0.0f;
    car->Body().SetLinearVel(kZeroVector3);
    car->LookAtCarBehind();
    EXPECT_EQ(figure->lookAnimation, -1);
    car->Body().SetLinearVel(Forward() * 100.0f);
    car->LookAtCarBehind();
    EXPECT_EQ(figure->lookAnimation, qzAnimatedDriver::LookRightAnimation);

    // The last car has no one behind it.
    EXPECT_TRUE(behind->UpdateRacePosition());
    behind->Body().SetLinearVel(Forward() * 100.0f);
    behind->LookAtCarBehind();

    // Places swap in the car's own update: now the figure looks for position 3, which no one
    // holds, while the other car's position changes hands.
    finish->entries = {{behind->GetEntityId(), 1}, {car->GetEntityId(), 2}};
    drive->Step();
    EXPECT_EQ(car->racePosition, 2);
    EXPECT_EQ(behind->racePosition, 1);

    // A race runs: the figure's look cooldown runs down between looks.
    figure->lookTimeLeft = 0.0f;
    figure->lookCooldown = 1.0f;
    drive->Step();
    EXPECT_LT(figure->lookCooldown, 1.0f);
}

}  // namespace
