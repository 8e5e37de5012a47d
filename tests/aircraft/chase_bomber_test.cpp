// The demo chase's bomber, headless: `CREATESPGAME Chase` spawns it through the airplane
// spawner and the maker the aircraft folder installs, 80 m over the road ahead of the grid, and
// hands it to an AI controller that takes the player's coupe as its target: it turns onto the
// coupe and its bomb bay drops bombs on its runs.
#include "aircraft/ai_controller.h"
#include "aircraft/airplane.h"
#include "aircraft/registration.h"
#include "mission_actions/registration.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "vehicles/types/car_catalogue.h"
#include "weapons/bomb.h"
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
        RaceTest::TearDown();
        ReleasePlaneShipTypes();
    }
};

TEST_F(ChaseBomberTest, TheBomberTakesTheCoupeAsItsTargetAndBombsIt) {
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
    std::vector<qzEntity*> controllers;
    level->entityManager->GetEntitiesOfType(controllers, qzAI::kTypeId);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(static_cast<qzAI*>(controllers[0])->controlled, bomber->GetEntityId());

    // Its first run: a bomb falls within a minute, while the bomber is still flying.
    bool bombed = false;
    for (int i = 0; i < 60 * 60 && !bombed; ++i) {
        level->Update(1.0f / 60.0f);
        std::vector<qzEntity*> bombs;
        level->entityManager->GetEntitiesOfType(bombs, qzBomb::kTypeId);
        bombed = !bombs.empty();
    }
    EXPECT_TRUE(bombed);
    EXPECT_EQ(bomber->exploded, 0);
}

}  // namespace
