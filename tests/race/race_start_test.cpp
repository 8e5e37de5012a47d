// The race's start on the demo track, headless: the demo race puts the four players' cars on the
// start grid through its race player creations and car spawners, and binds them to their
// slots and the level's player list; the car spawner's own behaviour with real cars (placement,
// starting velocity, health, the list it stands for, a client's copy).
#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/rush_create_player.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class RaceStartTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoData();
        std::filesystem::copy(std::filesystem::path(QZ_DATA_DIR) / "Vehicles", "Vehicles",
                              std::filesystem::copy_options::recursive);
        RegisterRaceCommands(g_Engine);
        LoadCarTypes();
        ASSERT_GE(CarTypeCount(), 2);
    }

    qzLevelRuntime* StartDemoRace() {
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzGameRoot* root = CurrentGameRoot();
        return root != nullptr ? root->Level() : nullptr;
    }

    static qzCar* CarOf(qzLevelRuntime* level, int32_t id) {
        return dynamic_cast<qzCar*>(level->entityManager->GetEntity(id));
    }

    // A spawner of the level, pulsed from nothing.
    static qzCreateCar* AddSpawner(qzLevelRuntime* level) {
        auto* spawner = new qzCreateCar;
        spawner->SetOwner(level);
        spawner->carTypeName = u"Runner";
        level->entityManager->AddEntity(spawner);
        return spawner;
    }
    static void Pulse(qzEntity* object) {
        int32_t sender = 0;
        SendMessageTo(object, qzMessages::qzTriggerMessage, &sender);
    }
    static std::vector<int32_t> TargetsOf(qzEntity* object) {
        qzGetTriggerTarget query;
        SendMessageTo(object, qzMessages::qzGetTriggerTarget, &query);
        return query.ids;
    }
};

float Distance(const qzVector3& a, const qzVector3& b) {
    const qzVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST_F(RaceStartTest, TheDemoRacePutsFourCarsOnTheGridBoundToTheirSlots) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzGameRoot* root = CurrentGameRoot();
    const char16_t* const types[] = {u"Runner", u"Hauler", u"Runner", u"Hauler"};
    std::vector<int32_t> ids;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const qzPlayerSlot& player = root->players[static_cast<size_t>(slot)];
        qzCar* car = CarOf(level, player.carId);
        ASSERT_NE(car, nullptr);
        ids.push_back(player.carId);
        EXPECT_EQ(car->Type()->name.View(), types[slot]);
        EXPECT_EQ(car->name.View(), slot == 0 ? u"Tavi" : u"AI");
        EXPECT_EQ(car->computerDriven, slot != 0);
        EXPECT_EQ(car->ownerConnection, 0);
        // On its grid place, the markers' "GRID<slot>", facing along the road (+x there).
        const TrackPoint grid = DemoGridPoint(slot);
        EXPECT_LT(Distance(car->GetPosition(), grid.position), 40.0f);
        const qzVector3 forward = RotateByQuaternion(car->GetQuaternion(), {0.0f, 0.0f, -1.0f});
        EXPECT_GT(forward.x, 0.99f);
    }
    // Four different cars; the rest of the slots have none.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(root->players[4].carId, 0);
    // The human's player entry is bound to the human's car; the computer cars have no entry.
    ASSERT_EQ(level->Players().size(), 1u);
    EXPECT_EQ(level->Players()[0].entityId, root->players[0].carId);
    EXPECT_EQ(level->players[0].entityId, root->players[0].carId);
    EXPECT_TRUE(level->IsPlayerEntityId(root->players[0].carId));
    // After a few seconds the cars still stand on the grid.
    for (int i = 0; i < 180; ++i) {
        level->Update(1.0f / 60.0f);
    }
    for (int slot = 0; slot < 4; ++slot) {
        const qzCar* car = CarOf(level, root->players[static_cast<size_t>(slot)].carId);
        ASSERT_NE(car, nullptr);
        EXPECT_LT(Distance(const_cast<qzCar*>(car)->GetPosition(), DemoGridPoint(slot).position),
                  40.0f)
            << slot;
    }
}

TEST_F(RaceStartTest, ASpawnerPlacesEachCarStartsItForwardAndStandsForThoseAlive) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzCreateCar* spawner = AddSpawner(level);
    const TrackPoint grid = DemoGridPoint(0);
    spawner->position = grid.position + qzVector3{0.0f, 0.0f, 600.0f};
    spawner->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, -0.5f * 3.14159265f);
    spawner->velocity = {0.0f, 0.0f, 100.0f};
    spawner->health = 200.0f;
    spawner->maxHealth = 400.0f;
    Pulse(spawner);
    Pulse(spawner);
    const std::vector<int32_t> made = TargetsOf(spawner);
    ASSERT_EQ(made.size(), 2u);
    qzCar* first = CarOf(level, made[0]);
    ASSERT_NE(first, nullptr);
    // 100 x 0.36 = 36 units a second along the car's forward (-z turned to +x).
    const qzVector3 velocity = first->GetLinearVel();
    EXPECT_NEAR(velocity.x, 36.0f, 0.5f);
    EXPECT_NEAR(velocity.z, 0.0f, 0.5f);
    // Health scaled by the type's hit-point scale.
    EXPECT_FLOAT_EQ(first->health, 200.0f * first->Type()->hitpointsScale);
    EXPECT_FLOAT_EQ(first->maxHealth, 400.0f * first->Type()->hitpointsScale);
    qzTriggerOrientation place;
    SendMessageTo(spawner, qzMessages::qzTriggerOrientation, &place);
    EXPECT_EQ(place.position.z, spawner->position.z);

    level->entityManager->DestroyEntityById(made[0], 1);
    level->entityManager->FlushDeletes();
    EXPECT_EQ(TargetsOf(spawner), std::vector<int32_t>{made[1]});
    EXPECT_EQ(spawner->cars, std::vector<int32_t>{made[1]});
    // Destroying the spawner takes its cars with it.
    spawner->Destroy();
    level->entityManager->FlushDeletes();
    EXPECT_EQ(CarOf(level, made[1]), nullptr);
}

TEST_F(RaceStartTest, AClientsCopyBuildsTheHostsCarUnderItsIdWithTheRawHealth) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzCreateCar* spawner = AddSpawner(level);
    spawner->health = 300.0f;
    qzCreateCarRecord record{7, 0x21000};
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    qzCar* car = CarOf(level, 0x21000);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->health, 300.0f);
    // A taken id, or 0, builds nothing.
    LogCapture log;
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    record.carId = 0;
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    EXPECT_EQ(spawner->cars.size(), 1u);
    EXPECT_EQ(log.Count(u"qzCreateCar: car id 0 cannot be used here"), 1u);
}

TEST_F(RaceStartTest, TheSlotsSetUpScalesTheCarsHealthAndNamesItsTypeForTheSpawner) {
    // Player 1's slot asks for a pickup in poor condition with doubled maximum health.
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    qzPlayerSlot& human = root->players[0];
    human.carName = u"Hauler";
    qzCarSetup setup = human.CarSetup();
    setup.condition = 0.5f;
    setup.maxHealthFactor = 2.0f;
    human.SetCarSetup(setup);
    auto* creator = new qzRushCreatePlayer;
    creator->SetOwner(level);
    level->entityManager->AddEntity(creator);
    qzCreateCar* spawner = AddSpawner(level);
    creator->Targets() = {spawner->GetEntityId()};
    Pulse(creator);
    EXPECT_EQ(spawner->carTypeName.View(), u"Hauler");
    qzCar* car = CarOf(level, creator->carId);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(TargetsOf(creator), std::vector<int32_t>{creator->carId});
    const float scale = car->Type()->hitpointsScale;
    EXPECT_FLOAT_EQ(car->health, 1000.0f * scale * 0.5f);
    EXPECT_FLOAT_EQ(car->maxHealth, 1000.0f * scale * 2.0f);
    EXPECT_EQ(human.carId, creator->carId);
    EXPECT_EQ(level->Players()[0].entityId, creator->carId);
}

}  // namespace
