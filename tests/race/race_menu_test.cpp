// The race's menus on the demo race, headless, worked by keys as a player does: the menu key
// opens the race menu over the race's HUD, and it comes in although the race stands still while
// it is open (unless MENUCAUSESPAUSE is 0, or the results are shown); Return clicks its Continue
// and the race goes on, L its Leave race; MENUACCESS 0 keeps it shut. Return clicks the results
// menu's Continue.
#include "app/engine.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/player_controls.h"
#include "mission/objects/key_trigger.h"
#include "mission_actions/registration.h"
#include "pedestrians/ped_spawner.h"
#include "race/game_commands.h"
#include "race/hud/hud.h"
#include "race/replay/replay.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/menu/menu_fixture.h"
#include "tests/race/race_fixture.h"
#include "tests/vehicles/test_keys.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kKeyM = 50;
constexpr int32_t kKeyReturn = 28;
constexpr int32_t kKeyL = 38;

class RaceMenuTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoData();
        fs::copy(fs::path(QZ_DATA_DIR) / "Vehicles", "Vehicles", fs::copy_options::recursive);
        fs::create_directories("Menu");
        fs::copy(fs::path(QZ_DATA_DIR) / "Menu" / "SP_Ingame.qzMenu", "Menu/SP_Ingame.qzMenu");
        // The end menus as the race rules alone serve them: Return clicks their continue (the
        // demo's own results screens continue through the front end's functions).
        const std::string end =
            "<qzDialog><Size x=\"800\" y=\"600\"/><qzPanel><Pos x=\"300\" y=\"400\"/>"
            "<Size x=\"200\" y=\"44\"/><Clicked Func=\"qzRaceContinueFunc\"/>"
            "<Shortcut Key=\"QZK_RETURN\"/></qzPanel></qzDialog>";
        for (const char* menu : {"Menu\\Racing_End_Won.qzMenu", "Menu\\Racing_End_Lost.qzMenu"}) {
            WriteFile(menu, std::vector<uint8_t>(end.begin(), end.end()));
        }
        WriteFile("Menu\\Shown.qzMenu", {'<', 'q', 'z', 'D', 'i', 'a', 'l', 'o', 'g', '/', '>'});
        RegisterRaceCommands(g_Engine);
        RegisterGameCommands();
        RegisterRaceRules();
        RegisterMissionActions();          // the demo race's hazard and wreck watch
        RegisterTraffic();                 // the demo race's traffic
        RegisterPedestrians();             // the demo race's onlookers
        RegisterReplayCommands(g_Engine);  // the race is recorded: its clock is the test's
        RegisterMenuElementKinds();
        LoadCarTypes();
        CreatePlayerControls();
        FindPlayerKeyControl(0, qzKeyAction::Menu, qzLevelRuntime::kMenuKeyIndex)->codes[0] = kKeyM;

        // The race without a video device; the HUD and its menus as a device would make them.
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        root_ = CurrentGameRoot();
        ASSERT_NE(root_, nullptr);
        level_ = root_->Level();
        g_Engine.Attach(&video_, nullptr, &keys_);  // live menus load only with a device
        hud_ = new qzHUD;
        level_->entityManager->AddEntity(hud_);
        auto* skip = static_cast<qzKeyTrigger*>(
            level_->entityManager->FindEntityOfType(qzKeyTrigger::kTypeId));
        ASSERT_NE(skip, nullptr);
        skip->SendFire(0.0f);
        Run(4.0f);  // the countdown: the cars are released
    }
    void TearDown() override {
        FindPlayerKeyControl(0, qzKeyAction::Menu, qzLevelRuntime::kMenuKeyIndex)->codes[0] = -1;
        // Back to their defaults: an empty value would read as 0.
        for (const char16_t* name : {u"MENUACCESS", u"MENUCAUSESPAUSE"}) {
            g_Variables.Set(name, u"1", true);
        }
        if (shown_ != nullptr && g_HUD != nullptr) {
            g_HUD->RemoveMenu(shown_.get());
        }
        ReleaseRaceGame();
        shown_.reset();
        ClearMenuCache();
        g_Engine.Attach(nullptr, nullptr, &keys_);
        ReleaseGameCommands();
        ReleaseReplayCommands();
        RaceTest::TearDown();
    }

    void Run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) {
            keys_.NextFrame();
            level_->Update(kFrame);
        }
    }
    void Tap(int32_t code) {
        keys_.NextFrame();
        keys_.Press(code);
        level_->Update(kFrame);
        keys_.Release(code);
    }
    // The racing HUD stands in: a menu listed on the HUD.
    void ShowAMenu() {
        shown_ = std::make_unique<qzMenu>(u"Menu\\Shown.qzMenu", false, qzPropertyList(), false);
        hud_->AddMenu(shown_.get());
    }
    // Game seconds the race clock moved over a second of frames.
    float RaceClockOverASecond() {
        const float before = root_->ReplayRecorder()->Time();
        Run(1.0f);
        return root_->ReplayRecorder()->Time() - before;
    }
    // The race menu's dialog as listed on the HUD, or null.
    qzDialog* RaceMenuDialog() const {
        for (qzMenu* menu : hud_->Menus()) {
            if (menu->name.EqualsNoCase(u"Menu\\SP_Ingame.qzMenu") && menu->root != nullptr &&
                menu->root->IsKindOf(qzDialog::kTypeId)) {
                return static_cast<qzDialog*>(menu->root);
            }
        }
        return nullptr;
    }
    // How many times the race menu is listed on the HUD.
    int RaceMenuListed() const {
        return static_cast<int>(std::count_if(
            hud_->Menus().begin(), hud_->Menus().end(),
            [](const qzMenu* menu) { return menu->name.EqualsNoCase(u"Menu\\SP_Ingame.qzMenu"); }));
    }

    TestKeys keys_;
    StubVideo video_;
    qzGameRoot* root_ = nullptr;
    qzLevelRuntime* level_ = nullptr;
    qzHUD* hud_ = nullptr;  // the level's manager owns it
    std::unique_ptr<qzMenu> shown_;
};

TEST_F(RaceMenuTest, TheMenuKeyOpensTheRaceMenuWhichHoldsTheRaceUntilContinue) {
    ASSERT_NE(root_->ReplayRecorder(), nullptr);
    EXPECT_GT(RaceClockOverASecond(), 0.9f);

    ShowAMenu();
    Tap(kKeyM);
    EXPECT_EQ(hud_->menuShown, 1);
    EXPECT_EQ(RaceMenuListed(), 1);
    // It is drawn from the frame it opens: a dialog draws nothing before its first update.
    qzDialog* dialog = RaceMenuDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(dialog->fadeLevel, 0.0f);
    EXPECT_LT(RaceClockOverASecond(), 1e-6f);
    EXPECT_TRUE(level_->WasPaused());
    EXPECT_GT(dialog->fadeLevel, 0.0f);

    // Return clicks its Continue: the menu goes and the race runs on.
    Tap(kKeyReturn);
    Run(0.1f);
    EXPECT_EQ(hud_->menuShown, 0);
    EXPECT_EQ(RaceMenuListed(), 0);
    EXPECT_FALSE(level_->WasPaused());
    EXPECT_GT(RaceClockOverASecond(), 0.9f);

    // Open again: the same menu, listed once.
    Tap(kKeyM);
    Tap(kKeyM);
    EXPECT_EQ(RaceMenuListed(), 1);
}

// The race menu's Leave race (its key L) leaves the race for the front menu.
TEST_F(RaceMenuTest, LeaveRaceOnTheRaceMenuLeavesTheRace) {
    int left = 0;
    level_->onLeave = [&left] { ++left; };
    ShowAMenu();
    Tap(kKeyM);
    ASSERT_EQ(hud_->menuShown, 1);
    ASSERT_EQ(RaceMenuListed(), 1);
    Tap(kKeyL);
    EXPECT_TRUE(level_->IsLeaving());
    Run(kFrame);
    EXPECT_EQ(left, 1);
}

TEST_F(RaceMenuTest, TheVariablesKeepTheMenuShutOrTheRaceRunning) {
    ShowAMenu();
    g_Variables.Set(u"MENUACCESS", u"0", true);
    Tap(kKeyM);
    EXPECT_EQ(hud_->menuShown, 0);

    g_Variables.Set(u"MENUACCESS", u"1", true);
    g_Variables.Set(u"MENUCAUSESPAUSE", u"0", true);
    Tap(kKeyM);
    EXPECT_EQ(hud_->menuShown, 1);
    EXPECT_GT(RaceClockOverASecond(), 0.9f);

    // With the results shown an open menu holds nothing either.
    g_Variables.Set(u"MENUCAUSESPAUSE", u"1", true);
    root_->resultsShown = 1;
    EXPECT_GT(RaceClockOverASecond(), 0.9f);
    root_->resultsShown = 0;
    EXPECT_LT(RaceClockOverASecond(), 1e-6f);
}

TEST_F(RaceMenuTest, ReturnClicksTheResultsMenusContinueWhichLeavesTheRace) {
    auto* finish =
        static_cast<qzFinish*>(level_->entityManager->FindEntityOfType(qzFinish::kTypeId));
    ASSERT_NE(finish, nullptr);
    uint8_t unused = 0;
    SendMessageTo(finish, qzMessages::qzTriggerPreCache, &unused);  // its menus, with a device
    int left = 0;
    level_->onLeave = [&left] { ++left; };

    uint8_t force = 1;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    ASSERT_EQ(root_->resultsShown, 1);
    Run(1.0f);
    EXPECT_EQ(left, 0);
    Tap(kKeyReturn);
    Run(kFrame);
    EXPECT_EQ(left, 1);
}

}  // namespace
