// The demo career's race, headless: a new career from the demo's career files starts its current
// race on the demo track against the race's opponents, and the race's won end pays the prize
// through the race end's continuation, once.
#include "app/engine.h"
#include "frontend/career/profile_file.h"
#include "frontend/career/race_setup.h"
#include "mission/objects/race_end.h"
#include "mission_actions/registration.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "tools/demo_career.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CareerRace : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        RegisterRaceRules();       // the demo race's checkpoints and finish
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        RegisterTraffic();         // the demo race's traffic
        RegisterPedestrians();     // the demo race's onlookers
        int count = 0;
        const qzDemoCareerFile* files = DemoCareerFiles(count);
        for (int i = 0; i < count; ++i) {
            WriteHostFile(files[i].fileName, files[i].text);  // in the data folder
        }
        LoadCarTypes();
        ASSERT_EQ(ReloadCareerProfile(u"Misc\\Default.ZRW"), 2);  // a new career
        InstallCareerRaceContinuation(true);
    }
    void TearDown() override {
        InstallCareerRaceContinuation(false);
        RaceTest::TearDown();
        ReleaseCareer();
        ReleaseCarTypes();
    }

    // The race end that follows a won (respect given) or a lost race.
    static qzRushEndGame* RaceEnd(qzLevelRuntime* level, bool won) {
        std::vector<qzEntity*> ends;
        level->entityManager->GetEntitiesOfType(ends, qzRushEndGame::kTypeId);
        for (qzEntity* entity : ends) {
            auto* end = static_cast<qzRushEndGame*>(entity);
            if (end != nullptr && (end->respect > 0) == won) {
                return end;
            }
        }
        return nullptr;
    }
};

TEST_F(CareerRace, TheDemoRaceStartsAgainstItsOpponentsAndAWinPaysItsPrizeOnce) {
    ASSERT_NE(g_Career, nullptr);
    EXPECT_EQ(g_Career->money, 3000);
    qzRaceListEntry& entry = FindRaceListEntryDefault(g_Career->currentRace);
    ASSERT_NE(entry.race, nullptr);
    ASSERT_EQ(entry.race->name.View(), u"Demo");

    ASSERT_TRUE(StartCareerRace(entry, kRaceKindCareer, entry.race->lapCount));
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CareerRaceGame(), root);
    ASSERT_NE(root->Level(), nullptr);
    EXPECT_EQ(root->hudPrefix.View(), u"HUD\\SP_");
    EXPECT_EQ(root->lapOverride, 3);
    ASSERT_EQ(root->players.size(), 4u);
    EXPECT_EQ(root->players[0].name.View(), g_Career->playerName.View());
    EXPECT_EQ(root->players[0].carName.View(), u"Runner");
    EXPECT_EQ(root->players[0].CarSetup().maxAmmo[0], 200);  // the Runner's ammunition
    const char16_t* cars[] = {u"Runner", u"Hauler", u"Hauler"};
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(root->players[i].aiFlag, 1);
        EXPECT_EQ(root->players[i].carName.View(), cars[i - 1]);
    }
    EXPECT_NE(root->players[0].carId, 0);
    EXPECT_EQ(entry.runs, 1);

    // The lost end of another game is none of the career's business; the won end of this one
    // pays 5,000 and unlocks the chase.
    qzRushEndGame* won = RaceEnd(root->Level(), true);
    ASSERT_NE(won, nullptr);
    ASSERT_NE(RaceEnd(root->Level(), false), nullptr);
    ContinueAfterRace(nullptr, true);
    EXPECT_EQ(g_Career->money, 3000);
    int32_t sender = 0;
    SendMessageTo(won, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(g_Career->money, 8000);
    EXPECT_EQ(FindRaceListEntryDefault(u"Demo").wins, 1);
    EXPECT_NE(FindRaceListEntryDefault(u"Chase").race, nullptr);
    EXPECT_EQ(g_Career->currentRace.View(), u"Chase");
    EXPECT_EQ(root->noPause, 1);
    EXPECT_EQ(CareerRaceGame(), nullptr);
    SendMessageTo(won, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(g_Career->money, 8000);
}

}  // namespace
