// The demo chase's bomber and launch, headless: `CREATESPGAME Chase` spawns the bomber through
// the airplane spawner and the maker the aircraft folder installs, 80 m over the road ahead of
// the grid, and hands it to an AI controller that takes the player's coupe as its target: it
// turns onto the coupe and its bomb bay drops bombs on its runs. The launch, spawned by the ship
// spawner on the pond inside the loop with a controller of its own, sails after the bomber while
// the coupe is out of its sight and keeps to the water: its probe ray finds the bank and turns
// it away.
#include "aircraft/ai_controller.h"
#include "aircraft/airplane.h"
#include "aircraft/registration.h"
#include "aircraft/ship.h"
#include "mission_actions/registration.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "tools/demo_environment.h"
#include "vehicles/types/car_catalogue.h"
#include "weapons/bomb.h"
#include "weapons/bullet.h"
#include "weapons/registration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class ChaseBomberTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        for (const char* folder : {"Planes", "Ships"}) {
            std::filesystem::copy(std::filesystem::path(QZ_DATA_DIR) / folder, folder,
                                  std::filesystem::copy_options::recursive);
        }
        RegisterRaceCommands(g_Engine);
        RegisterWeapons();
        RegisterAircraft();
        RegisterMissionActions();
        LoadCarTypes();
    }
    void TearDown() override {
        SetSpawnedEntityMaker(qzSpawnKind::kAirplane, nullptr);
        SetSpawnedEntityMaker(qzSpawnKind::kShip, nullptr);
        RaceTest::TearDown();
        ReleasePlaneShipTypes();
    }

    // The controller of the vehicle, or null.
    static qzAI* ControllerOf(qzLevelRuntime* level, int32_t vehicle) {
        std::vector<qzEntity*> controllers;
        level->entityManager->GetEntitiesOfType(controllers, qzAI::kTypeId);
        for (qzEntity* controller : controllers) {
            if (static_cast<qzAI*>(controller)->controlled == vehicle) {
                return static_cast<qzAI*>(controller);
            }
        }
        return nullptr;
    }
};

TEST_F(ChaseBomberTest, TheBomberTakesTheCoupeAsItsTargetGunsAndBombsIt) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Chase");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    std::vector<qzEntity*> planes;
    level->entityManager->GetEntitiesOfType(planes, qzAirplane::kTypeId);
    ASSERT_EQ(planes.size(), 1u);
    auto* bomber = static_cast<qzAirplane*>(planes[0]);
    EXPECT_EQ(bomber->type->name.View(), u"Bomber");
    EXPECT_GT(bomber->hull.Position().y, 1500.0f);  // 80 m up, 20 units a metre
    EXPECT_NE(ControllerOf(level, bomber->GetEntityId()), nullptr);

    // Its first run: the nose gun fires on the way in and a bomb falls within a minute, while
    // the bomber is still flying.
    bool bombed = false;
    bool gunned = false;
    for (int i = 0; i < 60 * 60 && !(bombed && gunned); ++i) {
        level->Update(1.0f / 60.0f);
        std::vector<qzEntity*> shots;
        level->entityManager->GetEntitiesOfType(shots, qzBomb::kTypeId);
        bombed = bombed || !shots.empty();
        shots.clear();
        level->entityManager->GetEntitiesOfType(shots, qzNewBullet::kTypeId);
        for (qzEntity* shot : shots) {
            gunned = gunned || static_cast<qzNewBullet*>(shot)->attacker == bomber->GetEntityId();
        }
    }
    EXPECT_TRUE(bombed);
    EXPECT_TRUE(gunned);
    EXPECT_EQ(bomber->exploded, 0);
}

TEST_F(ChaseBomberTest, TheLaunchSailsAfterItsQuarryAndItsProbeKeepsItOnThePond) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Chase");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    std::vector<qzEntity*> ships;
    level->entityManager->GetEntitiesOfType(ships, qzShip::kTypeId);
    ASSERT_EQ(ships.size(), 1u);
    auto* launch = static_cast<qzShip*>(ships[0]);
    EXPECT_EQ(launch->type->name.View(), u"Launch");
    EXPECT_FLOAT_EQ(launch->hull.Position().y, kDemoPondCentre.y);  // afloat at the surface
    qzAI* controller = ControllerOf(level, launch->GetEntityId());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->candidates.size(), 2u);  // the coupe's spawner, then the bomber's

    // Forty seconds: it gets under way, and never leaves the water inside the bank's rim.
    float farthest = 0.0f;
    float travelled = 0.0f;
    int32_t reversing = 0;
    qzVector3 last = launch->hull.Position();
    for (int i = 0; i < 40 * 60; ++i) {
        level->Update(1.0f / 60.0f);
        const qzVector3 p = launch->hull.Position();
        const float dx = (p.x - kDemoPondCentre.x) / 520.0f;
        const float dz = (p.z - kDemoPondCentre.z) / 320.0f;
        farthest = std::max(farthest, std::sqrt(dx * dx + dz * dz));
        travelled += Vector3Length(p - last);
        last = p;
        reversing += launch->reverseClock > 0.0f ? 1 : 0;
        ASSERT_LT(farthest, 0.98f) << "left the pond after " << i << " frames";
    }
    EXPECT_NE(launch->targetId, 0);
    EXPECT_GT(travelled, 200.0f);
    EXPECT_GT(reversing, 0);  // the bank was close at times
    EXPECT_FLOAT_EQ(launch->hull.Position().y, kDemoPondCentre.y);
    EXPECT_GT(launch->health, 0.0f);
}

}  // namespace
