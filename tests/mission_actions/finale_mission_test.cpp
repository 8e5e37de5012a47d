// The demo's mission end, headless: `CREATESPGAME Finale` runs the player's coupe alone, and
// twenty seconds after the countdown's release the bars and text are set, the crowd's loop is
// stopped and the end-game menu goes up on the HUD (given to the level here: a headless level
// makes none), under which the level stands still. Also the demo race's horn, music and slow motion
// as its script holds them.
#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "mission/objects/create_ai_driver.h"
#include "mission/objects/logic_triggers.h"
#include "mission_actions/create_sound.h"
#include "mission_actions/end_game.h"
#include "mission_actions/play_music.h"
#include "mission_actions/presentation_registration.h"
#include "mission_actions/registration.h"
#include "mission_actions/text_message.h"
#include "mission_actions/time_scalar.h"
#include "pedestrians/ped_spawner.h"
#include "race/hud/hud.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/mission/object_fixture.h"
#include "tests/race/race_fixture.h"
#include "tools/demo_missions.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

namespace {

class FinaleMissionTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        RegisterPresentationActions();
        InstallAITargetLister();
        LoadCarTypes();
    }
    void TearDown() override {
        ReleaseEndGameMenu();
        RaceTest::TearDown();
    }

    template <class Class>
    static std::vector<Class*> All(qzLevelRuntime* level) {
        std::vector<qzEntity*> all;
        level->entityManager->CollectHandlers(all, 0);
        std::vector<Class*> found;
        for (qzEntity* entity : all) {
            if (auto* object = dynamic_cast<Class*>(entity)) {
                found.push_back(object);
            }
        }
        return found;
    }
};

TEST_F(FinaleMissionTest, TheEndHoldsTheLevelStillUnderItsMenu) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Finale");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    auto* hud = new qzHUD;
    level->entityManager->AddEntity(hud);
    const std::vector<qzCutSceneBars*> bars = All<qzCutSceneBars>(level);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(All<qzEndGame>(level).size(), 1u);
    ASSERT_EQ(All<qzPlayMusic>(level).size(), 1u);
    ASSERT_EQ(All<qzDestroySound>(level).size(), 1u);
    // The countdown (3 s) and most of the twenty seconds: still running.
    for (int i = 0; i < 22 * 60; ++i) {
        level->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(bars[0]->shown, 0);
    EXPECT_EQ(hud->MenuCount(), 0);
    EXPECT_FALSE(level->WasPaused());
    for (int i = 0; i < 2 * 60; ++i) {
        level->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(bars[0]->shown, 1);
    ASSERT_EQ(hud->MenuCount(), 1);
    ASSERT_NE(EndGameMenu(), nullptr);
    EXPECT_TRUE(hud->Shows(EndGameMenu()));
    EXPECT_EQ(EndGameMenu()->name.View(), u"Menu\\Mission_End.qzMenu");
    EXPECT_EQ(hud->pauseRequest, 1);
    level->Update(1.0f / 60.0f);
    EXPECT_TRUE(level->WasPaused());
    // Silenced by MENUCAUSESPAUSE 0, the game runs on under the menu.
    g_Variables.Set(u"MENUCAUSESPAUSE", u"0", true);
    level->Update(1.0f / 60.0f);
    EXPECT_FALSE(level->WasPaused());
    g_Variables.Set(u"MENUCAUSESPAUSE", u"1", true);
}

TEST(DemoRaceScript, TheRaceHoldsItsMusicHornAndSlowMotion) {
    RegisterMissionActions();  // the demo race's hazard, wreck watch, sounds and slow motion
    RegisterTraffic();         // the demo race's traffic
    RegisterPedestrians();     // the demo race's onlookers
    RegisterRaceRules();       // the race finish's creator
    mission_test::Game game;
    auto* manager = new mission_test::Manager;
    bool whole = false;
    mission_test::ReadWithFactory(manager, DemoRaceMission(), &game, &whole);
    EXPECT_TRUE(whole);
    std::vector<qzEntity*> all;
    manager->CollectHandlers(all, 0);
    int music = 0;
    std::vector<qzCreateSound*> sounds;
    std::vector<qzTimeScalar*> slow;
    for (qzEntity* entity : all) {
        music += dynamic_cast<qzPlayMusic*>(entity) != nullptr ? 1 : 0;
        if (auto* sound = dynamic_cast<qzCreateSound*>(entity)) {
            sounds.push_back(sound);
        }
        if (auto* scalar = dynamic_cast<qzTimeScalar*>(entity)) {
            slow.push_back(scalar);
        }
    }
    EXPECT_EQ(music, 1);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->name.View(), u"Horn.wav");
    EXPECT_EQ(sounds[0]->looped, 0);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_EQ(slow[0]->scalar, 0.3f);
    EXPECT_EQ(slow[0]->fadeIn, 0.3f);
    EXPECT_EQ(slow[0]->wait, 1.5f);
    EXPECT_FALSE(slow[0]->Running());
    // The player's own line: a count that passes its third entry on to the slow motion.
    bool counted = false;
    for (qzEntity* entity : all) {
        if (auto* count = dynamic_cast<qzCountTrigger*>(entity)) {
            if (count->Targets() == std::vector<int32_t>{slow[0]->GetEntityId()}) {
                counted = count->limit == 2 && count->op == qzCountTrigger::kEqual;
            }
        }
    }
    EXPECT_TRUE(counted);
    manager->Release();
}

}  // namespace
