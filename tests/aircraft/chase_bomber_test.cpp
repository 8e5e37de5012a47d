// The demo chase's bomber, headless: `CREATESPGAME Chase` spawns it through the airplane
// spawner and the maker the aircraft folder installs, 80 m over the road ahead of the grid;
// with no AI controller and no player at its controls it holds a straight, level course.
#include "aircraft/airplane.h"
#include "aircraft/registration.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "vehicles/types/car_catalogue.h"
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
        LoadCarTypes();
    }
    void TearDown() override {
        SetSpawnedEntityMaker(qzSpawnKind::kAirplane, nullptr);
        RaceTest::TearDown();
        ReleasePlaneShipTypes();
    }
};

TEST_F(ChaseBomberTest, TheBomberFliesAStraightLevelCourseOverTheRoad) {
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
    const qzVector3 start = bomber->hull.Position();
    EXPECT_GT(start.y, 1500.0f);  // 80 m up, 20 units a metre

    for (int i = 0; i < 4 * 60; ++i) {
        level->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(bomber->exploded, 0);
    EXPECT_GT(bomber->health, 0.0f);
    const qzVector3 now = bomber->hull.Position();
    EXPECT_NEAR(now.y, start.y, 1.0f);
    const float flown = std::hypot(now.x - start.x, now.z - start.z);
    EXPECT_GT(flown, 2400.0f);  // about 35 m/s for 4 s
    EXPECT_LT(flown, 3200.0f);
}

}  // namespace
