// The career's race selection: which races a list shows and in which order, how the list keeps
// its rows and scroll offset, the race's texts, panels and marks, and answering a challenge.
#include "frontend/career/race_selection.h"
#include "foundation/property_list.h"
#include "frontend/career/career.h"
#include "menu/button.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "tests/temp_folder.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Parameters = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// Makes a message as the menu would send it: value-initialised, with the element's binding
// parameters set in the order given. Fields outside the parameters keep their defaults, so a test
// sets the ones its handler needs, such as item, row or textKey, after this call.
template <typename Payload>
Payload With(Parameters values) {
    Payload payload;
    for (const auto& [name, value] : values) {
        payload.parameters.Set(name, value);
    }
    return payload;
}

// The entry only points at the race. The career holds its races through unique_ptr, so the pointer
// stays good when the races vector grows, as long as the career itself lives.
qzRaceListEntry EntryFor(qzCareerRace* race) {
    qzRaceListEntry entry;
    entry.race = race;
    return entry;
}

// Used for the failure messages. The characters are copied into the std::string before the
// temporaries that hold them are destroyed at the end of the statement.
std::string Narrow(const char16_t* text) {
    return std::string(qzSharedString(text).NewNarrow().get());
}

// Copies each name out of its row, so the result can still be compared after the rows are deleted
// or rebuilt.
std::vector<std::u16string> Names(const std::vector<qzGameMenuItem*>& rows) {
    std::vector<std::u16string> names;
    for (const qzGameMenuItem* row : rows) {
        names.emplace_back(row->internalName.View());
    }
    return names;
}

class RaceSelection : public TempFolderTest {
protected:
    // The base class runs first because the menu files are written into its folder_. The element
    // kinds are registered before a test loads a qzTextButton or qzPanel from those files.
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMenuElementKinds();
        // The position 10, 5 is the start from which the row offsets are checked, and the value a
        // rebuilt row returns to.
        WriteHostFile(folder_ / "Menu" / "Row.qzMenu",
                      "<qzTextButton><Pos x=\"10\" y=\"5\"/></qzTextButton>");
        WriteHostFile(folder_ / "Menu" / "Panel.qzMenu",
                      "<qzPanel><Pos x=\"1\" y=\"2\"/></qzPanel>");
        career_ = std::make_unique<qzCareer>();
        // g_Career is a plain pointer to what career_ owns. It has to be set before the Race()
        // calls below, since FindRaceDefinition is given a name and no career.
        g_Career = career_.get();
        // A to E are career races, Hid is hidden, G a ghost race; T1 and T2 belong to tournament
        // 0, U to tournament 1.
        for (const char16_t* name :
             {u"A", u"B", u"C", u"D", u"E", u"Hid", u"G", u"T1", u"T2", u"U"}) {
            auto race = std::make_unique<qzCareerRace>();
            race->name = name;
            // Unlike the name, so that a test can tell which of the two an element shows: race A
            // has the text "Text_A".
            race->displayText = FormatString(u"Text_%ls", name);
            race->panel = u"Panel.qzMenu";
            career_->races.push_back(std::move(race));
        }
        // Hid has no entry in an unlocked list and is expected in none of the lists, not even
        // among the locked races.
        Race(u"Hid").hidden = true;
        Race(u"G").ghost = true;
        Race(u"G").career = false;
        Race(u"T1").tournamentIndex = 0;
        Race(u"T2").tournamentIndex = 0;
        Race(u"U").tournamentIndex = 1;
        for (const char16_t* name : {u"T1", u"T2", u"U"}) {
            Race(name).career = false;
        }
        // Unlocked in another order than the data's.
        for (const char16_t* name : {u"C", u"A", u"E"}) {
            // The career list should therefore read C, A, E in the order of unlocking, then the
            // locked B and D in the order of the data. Had the two orders agreed, a list sorted
            // the wrong way would still pass.
            career_->careerRaces.push_back(EntryFor(&Race(name)));
        }
        career_->ghostRaces.push_back(EntryFor(&Race(u"G")));
        career_->multiplayerRaces.push_back(EntryFor(&Race(u"B")));
        career_->tournaments.resize(2);
        // Each tournament starts with one unlocked race. T1 belongs to tournament 0 but has no
        // entry there, so it counts as locked and comes after T2.
        career_->tournaments[0].races.push_back(EntryFor(&Race(u"T2")));
        career_->tournaments[1].races.push_back(EntryFor(&Race(u"U")));
        career_->currentRace = u"A";
    }
    // Rows go while the career still exists, and g_Career is cleared before the career is freed,
    // so the global does not point at freed memory between tests.
    void TearDown() override {
        list_.DeleteRows();
        g_Career = nullptr;
        career_.reset();
        TempFolderTest::TearDown();
    }

    qzCareerRace& Race(const char16_t* name) { return FindRaceDefinition(name); }

    // The race list's rows for these binding parameters.
    std::vector<qzGameMenuItem*>& Build(Parameters values) {
        // The message points at the list's own row vector, so a second Build without DeleteRows
        // meets the rows of the first one. The tests on keeping and shrinking rows depend on that.
        auto items = With<qzMenuItemUpdateItemsMsg>(values);
        items.parameters.Set(u"Template", u"Row.qzMenu");
        items.item = &list_;
        items.rows = &list_.Rows();
        races_.OnItems(&items);
        return list_.Rows();
    }

    std::unique_ptr<qzCareer> career_;
    qzAvailableRaces races_;
    qzMultiList list_;
};

TEST_F(RaceSelection, AListShowsTheUnlockedRacesOfItsKindFirstThenTheLockedOnes) {
    // Parameters is an initializer_list, which refers to its array and does not own it.
    // Initialising the Case aggregates with braces keeps those arrays alive as long as `cases`;
    // assigning a list to the member later would leave it dangling.
    struct Case {
        Parameters parameters;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {{}, {u"C", u"A", u"E", u"B", u"D"}},
        {{{u"Ghost", u"1"}}, {u"G"}},
        {{{u"MP", u"1"}}, {u"B"}},
        {{{u"Tournament", u"1"}}, {u"T2", u"T1"}},
        {{{u"Challenge", u"1"}}, {u"A"}},
    };
    for (const Case& c : cases) {
        // Each case has to start from an empty list, because a build may keep rows it finds there.
        list_.DeleteRows();
        EXPECT_EQ(Names(Build(c.parameters)), c.names);
    }
    // Rows come from the template, each one offset further than the one before.
    list_.DeleteRows();
    auto items = With<qzMenuItemUpdateItemsMsg>(
        {{u"Template", u"Row.qzMenu"}, {u"OffsetX", u"4"}, {u"OffsetY", u"30"}});
    items.item = &list_;
    items.rows = &list_.Rows();
    races_.OnItems(&items);
    // An ASSERT, since the lines below index the third row. Row i stands at 10 + 4i, 5 + 30i,
    // which for i = 2 gives 18 and 65.
    ASSERT_EQ(list_.Rows().size(), 5u);
    const auto* third = static_cast<qzButton*>(list_.Rows()[2]);
    EXPECT_FLOAT_EQ(third->x, 18.0f);
    EXPECT_FLOAT_EQ(third->y, 65.0f);
    // A template that gives no element stops the build.
    list_.DeleteRows();
    // The same message is used again with only the template changed. Five races would still
    // qualify, so the empty list comes from the template alone.
    items.parameters.Set(u"Template", u"Missing.qzMenu");
    races_.OnItems(&items);
    EXPECT_TRUE(list_.Rows().empty());
}

TEST_F(RaceSelection, ATournamentListIsBuiltAnewWhenTheTournamentChanges) {
    // With T1 and U swapped, tournament 0 lists T2 and the locked U, and tournament 1 lists U and
    // T1. Both have two rows, so the number of rows cannot reveal the change of tournament.
    career_->tournaments[1].races.push_back(EntryFor(&Race(u"T1")));  // two races in each
    Race(u"T1").tournamentIndex = 1;
    Race(u"U").tournamentIndex = 0;
    // A row moved by hand shows whether the rows were built again.
    static_cast<qzButton*>(Build({{u"Tournament", u"1"}}).front())->x = 999.0f;
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(Build({{u"Tournament", u"1"}}).front())->x, 999.0f);
    // Nothing but the current tournament changes here. The front row is back at x = 10 instead of
    // 999, which shows it was made from the template again.
    career_->currentTournament = 1;
    const std::vector<qzGameMenuItem*>& rows = Build({{u"Tournament", u"1"}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows.front())->x, 10.0f);
    EXPECT_EQ(Names(rows), (std::vector<std::u16string>{u"U", u"T1"}));
    // A list that shrinks loses rows from the end only.
    career_->currentTournament = 0;
    Build({{u"Tournament", u"1"}});
    // U is the locked race at the end of tournament 0's list. Hiding it takes the list from T2, U
    // to T2.
    Race(u"U").hidden = true;
    EXPECT_EQ(Names(Build({{u"Tournament", u"1"}})), (std::vector<std::u16string>{u"T2"}));
}

TEST_F(RaceSelection, TheBuildPullsTheScrollOffsetBackAndThePagingButtonsFollowIt) {
    career_->careerRaces.clear();
    Race(u"B").career = false;
    Race(u"D").career = false;
    // A is now the only unlocked race. C and E lost their entries but are still career races, so
    // they count as locked rows and the list has three.
    career_->careerRaces.push_back(EntryFor(&Race(u"A")));
    // Three races, the defaults 160 and 640: 320 drops to -160, the first not above -160.
    career_->raceListScroll = 320;
    ASSERT_EQ(Build({}).size(), 3u);
    EXPECT_EQ(career_->raceListScroll, -160);

    qzPrevRace previous;
    qzNextRace next;
    // At offset -160 neither button applies: the offset is not above 0 for going back, and 3 x 160
    // - 640 = -160 is not above it for going forward.
    auto enabled = With<qzMenuEnabledMsg>({{u"Amount", u"160"}, {u"Limit", u"640"}});
    previous.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    // The payload is reused and the previous handler left 0 in it, so it is set to 1 again;
    // otherwise the next check would pass even if the handler did nothing.
    enabled.enabled = 1;
    next.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);

    // With a shorter window the list pages: forward by the amount, then back again.
    career_->raceListScroll = 0;
    // From offset 0 there is room to go forward, since 3 x 40.5 - 80 = 41.5 is above 0. A click
    // then adds 40.5, and the whole-number offset keeps 40.
    auto page = With<qzMenuEnabledMsg>({{u"Amount", u"40.5"}, {u"Limit", u"80"}});
    next.OnEnabled(&page);
    EXPECT_EQ(page.enabled, 1);
    auto click = With<qzMenuMessage>({{u"Amount", u"40.5"}});
    next.OnClicked(&click);
    EXPECT_EQ(career_->raceListScroll, 40);
    page.enabled = 1;
    next.OnEnabled(&page);  // 3 x 40.5 - 80 = 41.5 > 40
    EXPECT_EQ(page.enabled, 1);
    previous.OnEnabled(&page);
    EXPECT_EQ(page.enabled, 1);
    previous.OnClicked(&click);
    EXPECT_EQ(career_->raceListScroll, 0);  // 40 - 40.5 truncated toward zero
    // An amount of zero cannot pull the offset back: the build leaves it.
    career_->raceListScroll = 500;
    Build({{u"Amount", u"0"}});
    EXPECT_EQ(career_->raceListScroll, 500);
}

TEST_F(RaceSelection, SelectingAndClickingChooseTheCurrentRace) {
    Build({});
    auto init = With<qzMenuItemInitSelectionMsg>({});
    races_.OnInitSelection(&init);
    EXPECT_EQ(init.selection.View(), u"A");
    auto change = With<qzMenuItemSelectionChangedMsg>({});
    change.item = &list_;
    // The rows are C, A, E, B, D, so index 2 is E. The handler takes the new current race from the
    // row's internal name.
    change.row = list_.Rows()[2];
    races_.OnSelectionChanged(&change);
    EXPECT_EQ(career_->currentRace.View(), u"E");
    change.row = nullptr;  // a cleared selection keeps the race
    races_.OnSelectionChanged(&change);
    EXPECT_EQ(career_->currentRace.View(), u"E");

    // A click switches the view; a current race outside it becomes the view's first race.
    auto click = With<qzMenuMessage>({{u"Tournament", u"1"}});
    // The current race E is not in tournament 0, so the choice falls to the first race that view
    // lists, the unlocked T2, and not to T1, which comes first in the data.
    races_.OnClicked(&click);
    EXPECT_EQ(career_->currentRace.View(), u"T2");
    click.parameters.Set(u"Tournament", u"0");
    career_->currentRace = u"D";  // locked, yet in the career view
    races_.OnClicked(&click);
    EXPECT_EQ(career_->currentRace.View(), u"D");

    // Colours: the current race's row, or a highlighted one, by whether the race is unlocked.
    qzGameMenuItem row;
    // Color0 is used for a locked race and Color1 for an unlocked one. Color1 gives only two
    // numbers here; the blue it does not give is expected to be 1.
    auto colour = With<qzMenuColorMsg>({{u"Color0", u"0.5,0.5,0.5"}, {u"Color1", u"0,1"}});
    colour.item = &row;
    row.internalName = u"A";
    races_.OnColor(&colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 1.0f);  // neither current nor highlighted
    colour.active = 1;
    races_.OnColor(&colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.0f);
    EXPECT_FLOAT_EQ(colour.colour.b, 1.0f);
    colour.active = 0;
    row.internalName = u"d";  // the current race, letter case aside; locked
    races_.OnColor(&colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.5f);
}

TEST_F(RaceSelection, RaceTextsShowTheScreensRaceWithTheCurrentRacesCountsAndTimes) {
    // A is the current race, and its entry is careerRaces[1] because of the unlock order C, A, E.
    // Definition fields such as win and lapCount come from the race, while runs, wins and times
    // come from the entry.
    qzCareerRace& a = Race(u"A");
    a.win = 900;
    a.lapCount = 3;
    a.displayName = u"Circuit";
    a.opponents.resize(2);
    qzRaceListEntry& entry = career_->careerRaces[1];
    entry.runs = 5;
    entry.wins = 2;
    entry.trackTime = 83.4f;
    entry.ghostName = u"Ghosty";
    // The prize is 900 / (2 wins + 1) = 300, and the losses are 5 runs - 2 wins = 3. A track time
    // of 83.4 s is cut to whole seconds, 1:23.00, unless Roundoff is 0. A time never set reads
    // "----", and a parameter set to 0 counts as not asked for.
    struct Case {
        const char16_t* key;
        Parameters parameters;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"%d", {{u"WinAmount", u"1"}}, u"300"},
        {u"%d", {{u"WinCount", u"1"}}, u"2"},
        {u"%d", {{u"LoseCount", u"1"}}, u"3"},
        {u"%d", {{u"LapCount", u"1"}}, u"3"},
        {u"%d", {{u"Opponents", u"1"}}, u"2"},
        {u"", {{u"RaceType", u"1"}}, u"Circuit"},
        {u"%d:%05.2f", {{u"TrackTime", u"1"}}, u"1:23.00"},
        {u"%d:%05.2f", {{u"TrackTime", u"1"}, {u"Roundoff", u"0"}}, u"1:23.40"},
        {u"%d:%05.2f", {{u"LapTime", u"1"}}, u"----"},
        {u"%d %s", {{u"WinCount", u"1"}}, u"2 "},  // the format cannot read a text it lacks
        {u"", {{u"GhostName", u"1"}, {u"WinCount", u"0"}}, u"Ghosty"},
        {u"", {}, u"Text_A"},
    };
    qzRaceText text;
    for (const Case& c : cases) {
        auto payload = With<qzMenuTextMsg>(c.parameters);
        payload.textKey = c.key;
        text.OnText(&payload);
        EXPECT_EQ(payload.text.View(), std::u16string(c.text)) << Narrow(c.text);
    }
    // No win yet: the whole prize.
    entry.wins = 0;
    auto prize = With<qzMenuTextMsg>({{u"WinAmount", u"1"}});
    prize.textKey = u"%d";
    text.OnText(&prize);
    EXPECT_EQ(prize.text.View(), u"900");

    // A pending challenge shows its own texts but the current race's counts.
    career_->pendingChallengeRace = u"B";
    // B has no entry among the career races, so the loss count of 5 below can only come from A's
    // entry: 5 runs and, by now, 0 wins.
    Race(u"B").displayName = u"Challenge";
    auto type = With<qzMenuTextMsg>({{u"RaceType", u"1"}});
    text.OnText(&type);
    EXPECT_EQ(type.text.View(), u"Challenge");
    auto runs = With<qzMenuTextMsg>({{u"LoseCount", u"1"}});
    runs.textKey = u"%d";
    text.OnText(&runs);
    EXPECT_EQ(runs.text.View(), u"5");
    // A race known by its script alone has no name: the text stays.
    auto unnamed = std::make_unique<qzCareerRace>();
    unnamed->script = u"Scripts\\Unnamed.qzScript";
    career_->races.push_back(std::move(unnamed));
    career_->pendingChallengeRace = u"Scripts\\Unnamed.qzScript";
    auto unchanged = With<qzMenuTextMsg>({});
    // Set beforehand, so the test can tell a text left alone from one replaced by an empty text.
    unchanged.text = u"kept";
    text.OnText(&unchanged);
    EXPECT_EQ(unchanged.text.View(), u"kept");
}

TEST_F(RaceSelection, MarksFollowTheCurrentRaceInTheElementsList) {
    qzRaceLocked locked;
    qzRaceFinished finished;
    career_->careerRaces[0].wins = 1;  // C won
    // Locked means that the list chosen by the parameters has no entry for the current race;
    // finished means that its entry there has a win. C appears twice for this reason: won in the
    // career list, yet locked when asked about the tournament, whose list does not hold it.
    struct Case {
        const char16_t* race;
        Parameters parameters;
        bool locked;
        bool finished;
    };
    const Case cases[] = {{u"C", {}, false, true},
                          {u"A", {}, false, false},
                          {u"D", {}, true, false},
                          {u"G", {{u"Ghost", u"1"}}, false, false},
                          {u"C", {{u"Tournament", u"1"}}, true, false}};
    for (const Case& c : cases) {
        career_->currentRace = c.race;
        auto enabled = With<qzMenuEnabledMsg>(c.parameters);
        locked.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, c.locked ? 1 : 0) << Narrow(c.race);
        // Set to 1 so that an unfinished race passes only if the handler itself writes 0.
        enabled.enabled = 1;
        finished.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, c.finished ? 1 : 0) << Narrow(c.race);
        auto colour = With<qzMenuColorMsg>(c.parameters);
        // DisabledColor is applied when the mark does not hold, so the red part drops to 0.5 then
        // and stays 1 otherwise. Red is put back to 1 between the two marks because the first may
        // have changed it.
        colour.parameters.Set(u"DisabledColor", u"0.5");
        locked.OnColor(&colour);
        EXPECT_FLOAT_EQ(colour.colour.r, c.locked ? 1.0f : 0.5f) << Narrow(c.race);
        colour.colour.r = 1.0f;
        finished.OnColor(&colour);
        EXPECT_FLOAT_EQ(colour.colour.r, c.finished ? 1.0f : 0.5f) << Narrow(c.race);
    }
}

TEST_F(RaceSelection, APanelIsLoadedOncePerCurrentRace) {
    qzRacePanel panel;
    qzGhostRacePanel ghostPanel;
    std::vector<qzGameMenuItem*> rows;
    qzMenuItemUpdateItemsMsg items;
    items.rows = &rows;
    panel.OnItems(&items);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->IsKindOf(qzPanel::kTypeId));
    EXPECT_EQ(rows[0]->internalName.View(), u"A");
    // The second update with the same current race must leave this very element in place, not load
    // the file again.
    qzGameMenuItem* shown = rows[0];
    panel.OnItems(&items);
    EXPECT_EQ(rows[0], shown);
    career_->currentRace = u"B";
    // The old panel goes even though the new one cannot be loaded, so race A's panel is never
    // shown for race B. It also leaves `rows` empty, with nothing for the test to delete.
    Race(u"B").panel = u"Missing.qzMenu";
    panel.OnItems(&items);
    EXPECT_TRUE(rows.empty());
    // The ghost panel shows nothing for a race that does not exist.
    career_->currentRace = u"Nowhere";
    ghostPanel.OnItems(&items);
    EXPECT_TRUE(rows.empty());
}

TEST_F(RaceSelection, AnAcceptedChallengeUnlocksIntoTheListOfItsKind) {
    qzAcceptChallenge accept;
    // Starting from three career races and one tournament race, accepting adds one to the list of
    // the challenge's kind: 4 and 1, or 3 and 2. Refusing adds nothing, and a multiplayer
    // challenge touches neither of these lists.
    struct Case {
        int32_t kind;
        const char16_t* accept;
        size_t careerRaces;
        size_t tournamentRaces;
    };
    const Case cases[] = {{kRaceKindCareer, u"1", 4, 1},
                          {kRaceKindCareer, u"0", 3, 1},
                          {kRaceKindTournament, u"1", 3, 2},
                          {kRaceKindMultiplayer, u"1", 3, 1}};
    for (const Case& c : cases) {
        // All cases share one career, so the entry added by an earlier case is cut off again
        // before the next.
        career_->careerRaces.resize(3);
        career_->tournaments[0].races.resize(1);
        career_->pendingChallengeRace = u"D";
        career_->pendingChallengeKind = c.kind;
        auto enabled = With<qzMenuEnabledMsg>({});
        accept.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, 1);
        auto click = With<qzMenuMessage>({{u"Accept", c.accept}});
        accept.OnClicked(&click);
        EXPECT_EQ(career_->careerRaces.size(), c.careerRaces) << c.kind;
        EXPECT_EQ(career_->tournaments[0].races.size(), c.tournamentRaces) << c.kind;
        // Accepting and refusing both clear the pending race, which is what disables the button
        // afterwards. The kind stays as it was, so it says nothing about whether a challenge is
        // pending.
        EXPECT_TRUE(career_->pendingChallengeRace.IsEmpty());
        EXPECT_EQ(career_->pendingChallengeKind, c.kind);
        accept.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, 0);
    }
}

}  // namespace
