// The race start button's kinds and countdown, the race starter's state in the race lists, the
// unlock-all functions and the kept game progress.
#include "frontend/career/race_start_functions.h"
#include "foundation/property_list.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/text_button.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The entry borrows the race through a raw pointer while the career's race list keeps ownership,
// so an entry must not be used after that race is destroyed.
qzRaceListEntry EntryFor(qzCareerRace* race) {
    qzRaceListEntry entry;
    entry.race = race;
    return entry;
}

// Names and values are pointers to string literals, which live as long as the program, so the list
// can be a temporary at the call.
qzMenuMessage Click(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    qzMenuMessage payload;
    for (const auto& [name, value] : values) {
        payload.parameters.Set(name, value);
    }
    return payload;
}

// The tests depend on where each race sits: Demo (index 0) is in the career list, Ghostly (3) in
// the ghost list, Chase (1) in neither, and Secret (2) is hidden. Reordering the names in SetUp
// breaks the index-based lines and the expectations.
class RaceStartFunctions : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        career_ = std::make_unique<qzCareer>();
        // The functions under test take no career argument and reach it through this global, while
        // the fixture keeps ownership.
        g_Career = career_.get();
        for (const char16_t* name : {u"Demo", u"Chase", u"Secret", u"Ghostly"}) {
            auto race = std::make_unique<qzCareerRace>();
            race->name = name;
            career_->races.push_back(std::move(race));
        }
        career_->races[2]->hidden = true;
        career_->careerRaces.push_back(EntryFor(career_->races[0].get()));
        career_->ghostRaces.push_back(EntryFor(career_->races[3].get()));
        career_->currentRace = u"Demo";
    }
    void TearDown() override {
        // Script variables sit in a global table that outlives the fixture, so progress kept by
        // one test would otherwise change the enabled states seen by the next.
        for (const char16_t* name : {u"Game_Progress", u"Game_Difficulty", u"MENUCAUSESPAUSE"}) {
            g_Variables.Set(name, u"", true);
        }
        // Two tests leave a game root behind, reachable through CurrentGameRoot; it is released
        // while the career still exists.
        ReleaseRaceGame();
        career_.reset();
        TempFolderTest::TearDown();
    }

    std::unique_ptr<qzCareer> career_;
};

TEST_F(RaceStartFunctions, AClickChoosesTheKindFromItsParametersAndArmsTheCountdown) {
    struct Case {
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> parameters;
        int32_t kind;
        float seconds;
        int32_t menuFlag;
    };
    // Where two parameters are given, the row pins which one decides: Tournament wins over Ghost,
    // and SplitScreenTournament wins over MP.
    const Case cases[] = {
        {{}, kRaceKindCareer, 0.0f, 0},
        {{{u"Quick", u"1"}}, kRaceKindGhost, 0.0f, 0},
        {{{u"Ghost", u"1"}, {u"Tournament", u"1"}}, kRaceKindTournament, 0.0f, 0},
        {{{u"SplitScreen", u"1"}, {u"Ghost", u"0"}}, kRaceKindSplitScreen, 0.0f, 0},
        {{{u"SplitScreenTournament", u"1"}, {u"MP", u"1"}},
         kRaceKindSplitScreenTournament,
         0.0f,
         0},
        {{{u"MP", u"1"}, {u"MPTimer", u"3.5"}}, kRaceKindMultiplayer, 3.5f, 0},
        {{{u"MP", u"1"}, {u"MPAction", u"Lobby.qzMenu"}}, kRaceKindMultiplayer, 0.0f, 1},
    };
    // One object serves all the rows, so each click also has to overwrite the kind, seconds and
    // flag left by the row before.
    qzRaceStart start;
    for (const Case& c : cases) {
        qzMenuMessage click = Click(c.parameters);
        start.countdown.secondsLeft = 9.0f;  // a running countdown starts again
        start.OnClicked(&click);
        EXPECT_EQ(start.countdown.raceKind, c.kind);
        EXPECT_FLOAT_EQ(start.countdown.secondsLeft, c.seconds);
        EXPECT_EQ(start.countdown.menuFlag, c.menuFlag);
    }
    // The last row is the one that passes MPAction, so its menu name is still there after the
    // loop.
    EXPECT_EQ(start.countdown.menuName.View(), u"Lobby.qzMenu");
}

TEST_F(RaceStartFunctions, TheStarterIsEnabledOnlyWhileTheCurrentRaceIsInTheElementsList) {
    qzRaceStart start;
    struct Case {
        const char16_t* race;
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> parameters;
        bool enabled;
    };
    // Without Ghost the current race is looked up in the career list, which holds Demo; with Ghost
    // set to 1, in the ghost list, which holds Ghostly. Demo therefore gives both answers,
    // depending on the parameter.
    const Case cases[] = {{u"Demo", {}, true},
                          {u"Chase", {}, false},
                          {u"Ghostly", {{u"Ghost", u"1"}}, true},
                          {u"Demo", {{u"Ghost", u"1"}}, false}};
    for (const Case& c : cases) {
        career_->currentRace = c.race;
        qzMenuEnabledMsg enabled;
        qzMenuColorMsg colour;
        for (const auto& [name, value] : c.parameters) {
            enabled.parameters.Set(name, value);
            colour.parameters.Set(name, value);
        }
        // Grey replaces the default colour just for a disabled starter, so red reads 0.5 when
        // disabled and stays 1.0 when enabled.
        colour.parameters.Set(u"DisabledColor", u"0.5,0.5,0.5");
        start.OnEnabled(&enabled);
        start.OnColor(&colour);
        EXPECT_EQ(enabled.enabled, c.enabled ? 1 : 0) << c.enabled;
        EXPECT_FLOAT_EQ(colour.colour.r, c.enabled ? 1.0f : 0.5f);
    }
}

TEST_F(RaceStartFunctions, UnlockingAllRacesAddsEachVisibleRaceOnceAndTheLastBecomesCurrent) {
    UnlockAllRaces();
    ASSERT_EQ(career_->careerRaces.size(), 3u);  // Demo kept; Chase and Ghostly; Secret hidden
    EXPECT_EQ(career_->careerRaces[1].race->name.View(), u"Chase");
    EXPECT_EQ(career_->currentRace.View(), u"Ghostly");
    // Moving the current race back to Demo makes the repeat call telling: with nothing left to
    // add, it must not select Ghostly again.
    career_->currentRace = u"Demo";
    UnlockAllRaces();
    EXPECT_EQ(career_->careerRaces.size(), 3u);
    EXPECT_EQ(career_->currentRace.View(), u"Demo");

    for (const char16_t* name : {u"Runner", u"Hauler"}) {
        auto car = std::make_unique<qzCareerCar>();
        car->name = name;
        career_->cars.push_back(std::move(car));
    }
    // Hauler is owned beforehand, so unlocking has to skip it and append just Runner, which lands
    // at index 1.
    career_->AddPlayerCar(career_->cars[1].get());
    UnlockAllCars();
    ASSERT_EQ(career_->playerCars.size(), 2u);
    EXPECT_EQ(career_->playerCars[1].car, career_->cars[0].get());
    EXPECT_EQ(career_->playerCars[1].setup.maxAmmo[0], 1000);  // a default set-up

    // Without a career a click does nothing.
    career_.reset();
    qzMenuMessage click;
    // No expectation follows these clicks; the check is that they return without touching the
    // destroyed career.
    qzUnlockAllRaces().OnClicked(&click);
    qzUnlockAllCars().OnClicked(&click);
}

TEST_F(RaceStartFunctions, TheKeptProgressEnablesContinueOrResetAndSurvivesInTheConfiguration) {
    qzPLFStart start;
    qzPLFReset reset;
    qzPLFContinue resume;
    // A fresh payload for each question keeps an earlier answer from being read as the new one.
    auto enabled = [](auto& function) {
        qzMenuEnabledMsg payload;
        function.OnEnabled(&payload);
        return payload.enabled;
    };
    // With no script kept, reset answers 1 and continue answers 0; the start click below swaps the
    // two.
    EXPECT_EQ(enabled(reset), 1);
    EXPECT_EQ(enabled(resume), 0);
    qzMenuColorMsg colour;
    resume.OnColor(&colour);
    // No DisabledColor was passed, so this is the function's own default grey.
    EXPECT_FLOAT_EQ(colour.colour.g, 0.5f);

    qzMenuMessage click = Click({{u"Script", u"Scripts\\Story.qzScript"}, {u"Difficulty", u"2"}});
    start.OnClicked(&click);
    EXPECT_EQ(enabled(reset), 0);
    EXPECT_EQ(enabled(resume), 1);
    // The file is read straight after the click, so starting must write the configuration at once
    // and not at shutdown.
    const std::string config = ReadHostFile(folder_ / "Config.cfg");
    EXPECT_NE(config.find("VAR Game_Progress Scripts\\Story.qzScript\r\n"), std::string::npos);
    EXPECT_NE(config.find("VAR Game_Difficulty 2\r\n"), std::string::npos);

    // Continue loads the kept script in a game (none loads here: the script is missing).
    LogCapture log;
    resume.OnClicked(&click);
    EXPECT_EQ(g_Variables.Get(u"MENUCAUSESPAUSE").Text().View(), u"1");
    ASSERT_NE(CurrentGameRoot(), nullptr);

    reset.OnClicked(&click);
    EXPECT_EQ(enabled(reset), 1);
    EXPECT_EQ(g_Variables.Get(u"Game_Difficulty").Text().View(), u"");
}

TEST_F(RaceStartFunctions, TheScriptLoaderSwitchesTheGameAtItsNextUpdateOrStartsAtOnce) {
    InstallCareerScriptLoader();
    qzLoadScriptFunc load;
    qzMenuMessage click = Click({{u"FileName", u"Scripts\\Story.qzScript"}, {u"RefreshMap", u"0"}});
    load.OnClicked(&click);  // no game yet: one is made and loads at once
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    // Nothing is left pending, because the first load ran inside the click.
    EXPECT_EQ(root->startPending, 0);

    click = Click({{u"FileName", u"Scripts\\Next.qzScript"}});  // reload by default
    load.OnClicked(&click);
    // The root pointer from the first load is used again, so the second click must keep that game
    // and just record the script for later.
    EXPECT_EQ(root->startPending, 1);
    EXPECT_EQ(root->pendingScript.View(), u"Scripts\\Next.qzScript");
    // The loader is installed globally and TearDown does not remove it, so the test does so
    // itself.
    SetScriptLoader(nullptr);
}

}  // namespace

namespace {

TEST_F(RaceStartFunctions, TheGhostLapCountListIsBuiltOnceAndAChoiceRereadsTheCurrentGhost) {
    // The element kinds must be registered before the template's qzTextButton can be built.
    RegisterMenuElementKinds();
    WriteHostFile(folder_ / "Menu" / "LapRow.qzMenu",
                  "<qzTextButton><Pos x=\"10\" y=\"5\"/></qzTextButton>");
    qzGhostLapCount function;
    std::vector<qzGameMenuItem*> rows;
    qzMenuItemUpdateItemsMsg items;
    items.rows = &rows;
    items.parameters.Set(u"Template", u"LapRow.qzMenu");
    items.parameters.Set(u"MaxLapCount", u"3");
    items.parameters.Set(u"OffsetY", u"20");
    function.OnItems(&items);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]->internalName.View(), u"3");
    EXPECT_EQ(static_cast<qzTextButton*>(rows[2])->request.text.View(), u"3");
    // The template's y of 5 plus two steps of OffsetY 20 gives 45 for the third row.
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows[2])->y, 45.0f);
    function.OnItems(&items);  // built once
    EXPECT_EQ(rows.size(), 3u);

    // A choice writes the list's variable, and the current race's ghost is looked for under the
    // new lap count (no such file here: the old ghost's name and times go).
    career_->careerRaces[0].ghostName = u"Old";
    career_->careerRaces[0].ghostLapTime = 61.0f;
    qzMultiList list;
    list.internalName = u"GhostLapCount";
    qzMenuItemSelectionChangedMsg choice;
    choice.item = &list;
    // The second row is named "2", and that name becomes the variable's value; the variable itself
    // is named after the list.
    choice.row = rows[1];
    function.OnSelectionChanged(&choice);
    EXPECT_EQ(g_Variables.Get(u"GhostLapCount").Text().View(), u"2");
    EXPECT_TRUE(career_->careerRaces[0].ghostName.IsEmpty());
    EXPECT_EQ(career_->careerRaces[0].ghostLapTime, 0.0f);
    // TearDown does not clear this variable, so it is emptied here to keep the lap count out of
    // later tests.
    g_Variables.Set(u"GhostLapCount", u"", true);
    // The vector holds plain pointers and frees nothing, so the test deletes the rows it received.
    for (qzGameMenuItem* row : rows) {
        delete row;
    }
}

}  // namespace
