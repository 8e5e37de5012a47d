// The demo chase, headless: `CREATESPGAME Chase` puts the player's coupe on the grid and a
// computer pickup behind it; the countdown's release gives the pickup a combat driver, which
// hunts the player's car down, and a coupe further on a road-following traffic driver.
#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "mission/objects/create_ai_driver.h"
#include "mission_actions/registration.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "traffic/traffic_driver.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/ai_driver.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class ChaseMissionTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        // What the program's start-up installs for the combat drivers (the line of sight is
        // the world effects', above this folder: every target counts as in sight here).
        InstallAITargetLister();
        RegisterMissionActions();  // the speed watch, the traffic driver and the hunt's end
        LoadCarTypes();
        ASSERT_GE(CarTypeCount(), 2);
    }
};

float Distance(qzCar* a, qzCar* b) {
    const qzVector3 d = a->GetPosition() - b->GetPosition();
    return std::sqrt(d.x * d.x + d.z * d.z);
}

TEST_F(ChaseMissionTest, AfterTheCountdownThePickupHuntsThePlayersCar) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Chase");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    auto* player = dynamic_cast<qzCar*>(level->entityManager->GetEntity(root->players[0].carId));
    ASSERT_NE(player, nullptr);
    std::vector<qzEntity*> all;
    level->entityManager->CollectHandlers(all, 0);
    qzCar* hunter = nullptr;
    qzCar* coupe = nullptr;
    for (qzEntity* entity : all) {
        auto* car = dynamic_cast<qzCar*>(entity);
        if (car != nullptr && car != player) {
            (car->Type()->name.View() == u"Hauler" ? hunter : coupe) = car;
        }
    }
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(coupe, nullptr);
    EXPECT_EQ(hunter->GetDriver(), nullptr);  // held back until the release

    const float start = Distance(hunter, player);
    for (int i = 0; i < 4 * 60; ++i) {
        level->Update(1.0f / 60.0f);
    }
    auto* driver = dynamic_cast<qzAIDriver*>(hunter->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->targetId, player->GetEntityId());
    // The coupe ahead drives as traffic: a traffic driver of its own, not the car's driver.
    all.clear();
    level->entityManager->CollectHandlers(all, 0);
    int traffic = 0;
    for (qzEntity* entity : all) {
        auto* trafficDriver = dynamic_cast<qzTrafficDriver*>(entity);
        traffic += trafficDriver != nullptr && trafficDriver->carId == coupe->GetEntityId();
    }
    EXPECT_EQ(traffic, 1);
    EXPECT_EQ(coupe->GetDriver(), nullptr);
    const qzVector3 coupeStart = coupe->GetPosition();
    float closest = start;
    for (int i = 0; i < 8 * 60; ++i) {
        level->Update(1.0f / 60.0f);
        closest = std::min(closest, Distance(hunter, player));
    }
    EXPECT_LT(closest, 300.0f) << "from " << start;
    const qzVector3 moved = coupe->GetPosition() - coupeStart;
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.z * moved.z), 100.0f);
}

}  // namespace
