// The results screens and the replay controls: score replies shown once as rows with the
// player's own row highlighted, the continue button's choices, the counts and the cash, the
// speed, pause and exit controls; then the demo race from its finish through the results'
// continue to the replay and out of it to where the race was started.
#include "frontend/results_functions.h"
#include "frontend/replay_functions.h"

#include "app/engine.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "mission/core/start_trigger.h"
#include "mission/objects/race_end.h"
#include "pedestrians/ped_spawner.h"
#include "race/replay/replay.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

std::u16string U16(const qzSharedString& text) {
    return text.CStr() != nullptr ? std::u16string(text.CStr()) : std::u16string();
}

class ResultsTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        RegisterMenuElementKinds();
        fs::create_directories("Menu");
        for (const char* name :
             {"Highscores_ScoreTemplate.qzMenu", "Highscores_PlayerScoreTemplate.qzMenu",
              "EndGame_ListboxTemplate.qzMenu", "Replay.qzMenu"}) {
            fs::copy_file(fs::path(QZ_DATA_DIR) / "Menu" / name, fs::path("Menu") / name);
        }
        LoadHighscoreFunctions();
        ReplaySpeedIndex() = 2;
        g_Variables.Set(u"INTPause", u"0", true);
    }
    void TearDown() override {
        ReleaseHighscoreFunctions();
        TrackScores().trackTimes.clear();
        TrackScores().lapTimes.clear();
        TrackScores().clearRows[0] = TrackScores().clearRows[1] = 0;
        PlayerScores().playerName = qzSharedString();
        PlayerScores().carName = qzSharedString();
        PlayerScores().firstTime = PlayerScores().secondTime = 0.0f;
        ContinueFlags() = qzContinueFlags();
        g_Variables.Set(u"INTPause", u"0", true);
        RaceTest::TearDown();
    }

    // A list element named like the results screen's and a fresh row vector.
    struct List {
        explicit List(const char16_t* name) {
            element.internalName = name;
            request.item = &element;
            request.rows = &rows;
        }
        ~List() {
            for (qzGameMenuItem* row : rows) {
                delete row;
            }
        }
        qzSharedString Text(size_t row, size_t child) const {
            auto* panel = static_cast<qzPanel*>(rows[row]);
            return static_cast<qzTextButton*>(panel->children[child])->request.text;
        }
        bool Highlighted(size_t row) const {
            auto* panel = static_cast<qzPanel*>(rows[row]);
            auto* text = static_cast<qzTextButton*>(panel->children[0]);
            return text->normalColour.r == text->selectedColour.r &&
                   text->normalColour.g == text->selectedColour.g;
        }
        qzPanel element;
        std::vector<qzGameMenuItem*> rows;
        qzMenuItemUpdateItemsMsg request;
    };

    static void Click(qzEntity* function, qzPropertyList parameters = {}) {
        qzMenuClickedMsg click(nullptr);
        click.parameters = std::move(parameters);
        function->Dispatch(qzMessages::qzMenuClicked.Id(), &click, sizeof(click), 0);
    }
    static qzEntity* Function(const char16_t* name) { return FindMenuFunctionByName(name); }
};

TEST_F(ResultsTest, ScoreRepliesBecomeRowsOnceWithThePlayersOwnRowHighlighted) {
    qzTrackScores& scores = TrackScores();
    scores.SetCurrentResult(u"Demo", u"Tavi", u"Runner", 20.000004f, 31.5f);
    scores.OnScoreReply(u"ts_ok", "Tavi Runner 2000000");
    scores.OnScoreReply(u"TS_OK", "Runner 2100000");       // one blank: no player name
    scores.OnScoreReply(u"TS_OK", "Tavi Runner 2000001");  // differs in the fifth decimal
    scores.OnScoreReply(u"XX_OK", "Tavi Runner 1");        // not a score reply
    scores.OnScoreReply(u"LS_OK", "Mo Hauler 3150000");
    ASSERT_EQ(scores.trackTimes.size(), 3u);
    EXPECT_EQ(U16(scores.trackTimes[0].playerName), u"Tavi");
    EXPECT_EQ(U16(scores.trackTimes[0].carName), u"Runner");
    EXPECT_FLOAT_EQ(scores.trackTimes[0].time, 20.0f);
    EXPECT_EQ(U16(scores.trackTimes[0].formattedTime), u"0:20.00");
    EXPECT_EQ(U16(scores.trackTimes[1].playerName), u"");
    EXPECT_EQ(U16(scores.trackTimes[1].carName), u"Runner");
    EXPECT_EQ(scores.refreshTimer, -1.0e7f);
    ASSERT_EQ(scores.lapTimes.size(), 1u);
    EXPECT_EQ(U16(scores.lapTimes[0].carName), u"Hauler");

    // The current time was cut to 5 decimals: 20.000004 is 20.0, the first reply's time.
    List track(u"trackTIME");
    SendMessageTo(&scores, qzMessages::qzMenuItemUpdateItems, &track.request);
    ASSERT_EQ(track.rows.size(), 3u);
    EXPECT_TRUE(scores.trackTimes.empty());  // shown once
    EXPECT_EQ(U16(track.Text(0, 0)), u"Tavi");
    EXPECT_EQ(U16(track.Text(0, 2)), u"0:20.00");
    EXPECT_TRUE(track.Highlighted(0));
    EXPECT_FALSE(track.Highlighted(1));
    EXPECT_FALSE(track.Highlighted(2));
    EXPECT_EQ(static_cast<qzPanel*>(track.rows[2])->y, 2.0f * 22.0f);  // a row's height apart
    SendMessageTo(&scores, qzMessages::qzMenuItemUpdateItems, &track.request);
    EXPECT_EQ(track.rows.size(), 3u);  // nothing new: the rows stay

    List laps(u"LapTime");
    SendMessageTo(&scores, qzMessages::qzMenuItemUpdateItems, &laps.request);
    ASSERT_EQ(laps.rows.size(), 1u);
    EXPECT_EQ(U16(laps.Text(0, 0)), u"Mo");

    // After a continue the next showing starts from an empty list.
    scores.clearRows[0] = 1;
    SendMessageTo(&scores, qzMessages::qzMenuItemUpdateItems, &track.request);
    EXPECT_TRUE(track.rows.empty());

    // The player row goes under the heading; without a heading row the texts have nowhere to go.
    List player(u"");
    player.rows.push_back(new qzPanel);
    SendMessageTo(&PlayerScores(), qzMessages::qzMenuItemUpdateItems, &player.request);
    ASSERT_EQ(player.rows.size(), 2u);
    EXPECT_EQ(U16(player.Text(1, 0)), u"Tavi");
    EXPECT_EQ(U16(player.Text(1, 2)), u"0:20.00");
    EXPECT_EQ(U16(player.Text(1, 3)), u"0:31.00");  // whole seconds
    List bare(u"");
    SendMessageTo(&PlayerScores(), qzMessages::qzMenuItemUpdateItems, &bare.request);
    EXPECT_EQ(bare.rows.size(), 1u);
}

TEST_F(ResultsTest, TheRefreshTimerCountsToTwoSecondsThenStartsAgain) {
    qzTrackScores& scores = TrackScores();
    scores.refreshTimer = 0.0f;
    qzGameMenuUpdateMsg update(nullptr);
    update.frameTime = 1.5f;
    SendMessageTo(&scores, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_EQ(scores.refreshTimer, 1.5f);
    update.frameTime = 0.75f;
    SendMessageTo(&scores, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_EQ(scores.refreshTimer, 0.0f);
}

TEST_F(ResultsTest, ContinueChoicesCountsCashAndTheReplayControls) {
    struct Case {
        const char16_t* replay;
        const char16_t* revenge;
        uint8_t wantReplay, wantRevenge;
    };
    for (const Case& c :
         {Case{nullptr, nullptr, 1, 0}, Case{u"0", nullptr, 0, 0}, Case{u"1", u"1", 1, 1}}) {
        qzPropertyList parameters;
        if (c.replay) {
            parameters.Set(u"Replay", c.replay);
        }
        if (c.revenge) {
            parameters.Set(u"Revenge", c.revenge);
        }
        Click(Function(u"qzHighscoresContinue"), parameters);
        EXPECT_EQ(ContinueFlags().replay, c.wantReplay);
        EXPECT_EQ(ContinueFlags().revenge, c.wantRevenge);
        EXPECT_EQ(TrackScores().clearRows[0], 1);
    }

    // Counts show their format with an empty value; the cash is the start money without a race
    // end among the end-game triggers.
    qzMenuTextMsg text;
    text.textKey = u"Near misses: %ls";
    SendMessageTo(Function(u"qzNearMissCount"), qzMessages::qzMenuText, &text);
    EXPECT_EQ(U16(text.text), u"Near misses: ");
    const int32_t money = g_MissionStartSettings.money;
    g_MissionStartSettings.money = 250;
    text.textKey = u"Cash: %ls";
    SendMessageTo(Function(u"qzEarnedCash"), qzMessages::qzMenuText, &text);
    EXPECT_EQ(U16(text.text), u"Cash: 250");
    g_MissionStartSettings.money = money;

    // Five clicks up stop at the fastest speed, three down from normal at the slowest.
    for (int i = 0; i < 5; ++i) {
        Click(Function(u"qzReplayIncSpeed"));
    }
    EXPECT_EQ(ReplaySpeedIndex(), 4);
    EXPECT_EQ(ReplaySpeedFactor(ReplaySpeedIndex()), 3.0f);
    ReplaySpeedIndex() = 2;
    Click(Function(u"qzReplayDecSpeed"));
    Click(Function(u"qzReplayDecSpeed"));
    EXPECT_EQ(ReplaySpeedFactor(ReplaySpeedIndex()), 0.25f);
    Click(Function(u"qzReplayDecSpeed"));
    EXPECT_EQ(ReplaySpeedIndex(), 0);

    // Pause flips "INTPause"; with "Value" 0 it always writes 0. The picture follows it.
    qzEntity* pause = Function(u"qzReplayPause");
    Click(pause);
    EXPECT_EQ(U16(g_Variables.Get(u"INTPause").Text()), u"1");
    qzMenuImageMsg image;
    SendMessageTo(pause, qzMessages::qzMenuImage, &image);
    EXPECT_EQ(image.slot, 1);
    Click(pause);
    EXPECT_EQ(U16(g_Variables.Get(u"INTPause").Text()), u"0");
    qzPropertyList zero;
    zero.Set(u"Value", u"0");
    Click(pause, zero);
    Click(pause, zero);
    EXPECT_EQ(U16(g_Variables.Get(u"INTPause").Text()), u"0");

    // The exit: normal speed and the game running, whatever they were.
    g_Variables.Set(u"INTPause", u"1", true);
    Click(Function(u"qzExitReplay"));
    EXPECT_EQ(ReplaySpeedIndex(), 2);
    EXPECT_EQ(U16(g_Variables.Get(u"INTPause").Text()), u"0");
}

// The demo race at its finish: the results table feeds the lists and the player's result; the
// continue fires the race end, whose continuation shows the replay screen and plays the race
// back on the next frame, holding at its end until the progress bar sends it back to the start;
// the controls set the level's speed; the exit leaves the level for where it was started.
TEST_F(ResultsTest, TheDemoRaceGoesFromItsResultsToTheReplayAndOutToItsOutcome) {
    WriteDemoData();
    fs::copy(fs::path(QZ_DATA_DIR) / "Vehicles", "Vehicles", fs::copy_options::recursive);
    RegisterRaceCommands(g_Engine);
    RegisterReplayCommands(g_Engine);
    RegisterRaceRules();
    RegisterTraffic();      // the demo race's traffic
    RegisterPedestrians();  // the demo race's onlookers
    LoadCarTypes();
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->ReplayRecorder(), nullptr);
    bool left = false;
    root->Level()->onLeave = [&left] { left = true; };
    auto* finish =
        static_cast<qzFinish*>(root->Level()->entityManager->FindEntityOfType(qzFinish::kTypeId));
    ASSERT_NE(finish, nullptr);
    // Through the fly-by to the start, then a few seconds of racing.
    for (int32_t frame = 0; frame < 60 * 20 && finish->running == 0; ++frame) {
        root->Level()->Update(kFrame);
    }
    for (int32_t frame = 0; frame < 120; ++frame) {
        root->Level()->Update(kFrame);
    }
    // The player's car over the line after three laps; the others still driving.
    qzRacerState* human = nullptr;
    for (qzRacerState& each : finish->racers) {
        human = each.human != 0 ? &each : human;
    }
    ASSERT_NE(human, nullptr);
    qzRacerState& racer = *human;
    racer.stamps = {31.25f, 62.0f, 92.5f};
    racer.finished = 1;
    racer.place = 0;
    finish->finishedCount = 1;
    uint8_t force = 1;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    ASSERT_FALSE(ContinuationTargets().empty());

    List track(u"TrackTime");
    SendMessageTo(&TrackScores(), qzMessages::qzMenuItemUpdateItems, &track.request);
    ASSERT_EQ(track.rows.size(), 1u);
    EXPECT_EQ(U16(track.Text(0, 0)), U16(root->players[0].name));
    EXPECT_EQ(U16(track.Text(0, 2)), u"1:32.00");
    EXPECT_TRUE(track.Highlighted(0));
    EXPECT_EQ(PlayerScores().secondTime, 30.5f);  // the best lap

    const int32_t before = ContinueAfterRaceCount();
    Click(Function(u"qzHighscoresContinue"));
    EXPECT_EQ(ContinueAfterRaceCount(), before + 1);
    EXPECT_TRUE(LastContinueAfterRaceWon());
    EXPECT_TRUE(ReplayStartPending());
    EXPECT_EQ(root->ReplayPlayer(), nullptr);  // the click only asks
    for (qzFrameListener* listener : std::vector<qzFrameListener*>(g_Engine.frameListeners)) {
        listener->OnFrame(kFrame);
    }
    auto* replay = dynamic_cast<qzReplay*>(root->ReplayPlayer());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->loop, 0);
    EXPECT_EQ(root->ReplayRecorder(), nullptr);

    // The driver list: one row per slot, named by slot index.
    List drivers(u"");
    SendMessageTo(Function(u"qzReplayView"), qzMessages::qzMenuItemUpdateItems, &drivers.request);
    ASSERT_EQ(drivers.rows.size(), root->players.size());
    EXPECT_EQ(U16(static_cast<qzTextButton*>(drivers.rows[0])->request.text),
              U16(root->players[0].name));
    EXPECT_EQ(U16(ReplaySelectedView()), u"0");

    Click(Function(u"qzReplayIncSpeed"));
    EXPECT_EQ(root->Level()->gameSpeed, 2.0f);
    // Played to its end, the replay holds there; the progress bar sends it back to the start.
    for (int32_t frame = 0; frame < 400 && replay->Clock() < replay->EndTime(); ++frame) {
        root->Level()->Update(kFrame);
    }
    EXPECT_EQ(replay->Clock(), replay->EndTime());
    EXPECT_FALSE(left);
    qzMenuValueMsg value;
    SendMessageTo(Function(u"qzReplayProgress"), qzMessages::qzMenuValue, &value);
    EXPECT_EQ(value.value, 1.0f);
    qzMenuTextMsg text;
    text.textKey = u"%ls %ls";
    SendMessageTo(Function(u"qzReplayProgress"), qzMessages::qzMenuText, &text);
    EXPECT_EQ(U16(text.text.Mid(0, 2)), u"0:");
    qzGameMenuUpdateMsg update(nullptr);
    SendMessageTo(Function(u"qzReplayProgress"), qzMessages::qzGameMenuUpdate, &update);
    RunPendingReplayLoop();
    replay = dynamic_cast<qzReplay*>(root->ReplayPlayer());
    ASSERT_NE(replay, nullptr);
    EXPECT_LT(replay->Clock(), 1.0f);

    Click(Function(u"qzExitReplay"));
    EXPECT_EQ(root->Level()->gameSpeed, 1.0f);
    root->Level()->Update(kFrame);
    EXPECT_TRUE(left);
    SetCurrentGameRoot(nullptr);
    for (qzFrameListener* listener : std::vector<qzFrameListener*>(g_Engine.frameListeners)) {
        listener->OnFrame(kFrame);
    }
    EXPECT_EQ(ReplayScreenMenu(), nullptr);
    ReleaseReplayCommands();
    ReleaseRaceRules();
    ReleaseCarTypes();
}

}  // namespace
