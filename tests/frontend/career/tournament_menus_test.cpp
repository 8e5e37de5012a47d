// The tournament screens: the cup list and its marks, choosing a cup and its next race, the
// in-progress check, the field of four, the standings by points, resets and unlocks.
#include "frontend/career/tournament_menus.h"
#include "foundation/property_list.h"
#include "frontend/career/career.h"
#include "menu/button.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Parameters = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// Payload cannot be deduced from the arguments, so callers name it; it fits a message type that
// can be default-constructed and has a parameters member.
template <typename Payload>
Payload With(Parameters values) {
    Payload payload;
    for (const auto& [name, value] : values) {
        payload.parameters.Set(name, value);
    }
    return payload;
}

qzTournamentPlayer Player(const char16_t* name, const char16_t* car, int32_t points = 0) {
    qzTournamentPlayer player;
    player.name = name;
    player.car = car;
    player.points = points;
    return player;
}

// Empty names are kept, so an unnamed filler shows up as an empty string in its place and a single
// comparison covers order, size and gaps.
std::vector<std::u16string> Drivers(const std::vector<qzTournamentPlayer>& standings) {
    std::vector<std::u16string> names;
    for (const qzTournamentPlayer& player : standings) {
        names.emplace_back(player.name.View());
    }
    return names;
}

// The three cups differ on purpose: cup 0 has three races and unlocks cup 1, cup 1 starts locked,
// and cup 2 is open but has no races. Cups are addressed by index, and their names are those same
// numbers.
class TournamentMenus : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMenuElementKinds();
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        career_->playerName = u"Me";
        for (const char16_t* name : {u"R1", u"R2", u"R3"}) {
            auto race = std::make_unique<qzCareerRace>();
            race->name = name;
            career_->races.push_back(std::move(race));
        }
        for (const char16_t* name : {u"X", u"Y"}) {
            auto car = std::make_unique<qzCareerCar>();
            car->name = name;
            // The type name equals the car's name, so a tournament player whose car is "Y" matches
            // the car called Y.
            car->typeNames.push_back(name);
            career_->cars.push_back(std::move(car));
        }
        career_->tournaments.resize(3);
        for (int32_t i = 0; i < 3; ++i) {
            career_->tournaments[static_cast<size_t>(i)].name = FormatString(u"%d", i);
        }
        qzRaceList& races = career_->tournaments[0].races;
        for (const char16_t* name : {u"R1", u"R2", u"R3"}) {
            qzRaceListEntry entry;
            // The entry stores the address of the returned definition, so the races are created
            // first and must outlive the cup's list.
            entry.race = &FindRaceDefinition(name);
            races.push_back(entry);
        }
        career_->tournaments[1].locked = true;
        career_->tournaments[0].unlockTournament = 1;
    }
    void TearDown() override {
        // The menus the check pushed are the menu cache's.
        ClearMenuCache();
        // The predicate accepts every root, so no menu loaded by one test stays for the next.
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        // The global is cleared before the career is destroyed, so it never points at a dead
        // object.
        g_Career = nullptr;
        career_.reset();
        TempFolderTest::TearDown();
    }

    // The reference points into the tournaments vector, so it holds only while that vector is not
    // resized; SetUp fixes its size at three.
    qzCareerTournament& Cup(size_t index) { return career_->tournaments[index]; }

    std::unique_ptr<qzCareer> career_;
};

TEST_F(TournamentMenus, TheFieldPutsTheHumansFirstWithoutTheirCarsDriversAndHoldsFour) {
    Cup(0).players = {Player(u"P1", u"X"), Player(u"P2", u"Y"), Player(u"P3", u"Z")};
    career_->AddPlayerCar(career_->cars[1].get());  // a car of type Y
    InitTournamentPlayers(1);
    // P2 drives Y, the type of the human's car, and is left out. Me, P1 and P3 make three, so a
    // nameless entry that is not human fills the fourth place.
    EXPECT_EQ(Drivers(Cup(0).standings), (std::vector<std::u16string>{u"Me", u"P1", u"P3", u""}));
    EXPECT_TRUE(Cup(0).standings[0].human);
    EXPECT_EQ(Cup(0).standings[0].car.View(), u"Y");
    EXPECT_FALSE(Cup(0).standings[3].human);
    EXPECT_FLOAT_EQ(Cup(0).standings[3].delay, 5.0f);
    EXPECT_EQ(career_->tournamentInProgress, 0);
    EXPECT_EQ(career_->tournamentInProgressPlayers, 1);

    // Two humans whose cars no player drives: the first two players fill the field.
    Cup(0).players.clear();
    // Six candidates for two free places show that the list is cut; they all drive Z, so the
    // human's Y excludes none of them.
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F"}) {
        Cup(0).players.push_back(Player(name, u"Z"));
    }
    career_->tournamentCar[1] = 5;  // designates no car: that human drives nothing known
    qzTournamentInitPlayers init;
    auto click = With<qzMenuMessage>({{u"PlayerCount", u"2"}});
    init.OnClicked(&click);
    const std::vector<qzTournamentPlayer>& field = Cup(0).standings;
    ASSERT_EQ(field.size(), 4u);
    EXPECT_EQ(field[0].name.View(), u"Me");
    EXPECT_TRUE(field[1].human);  // "Player_2" from the language table
    EXPECT_TRUE(field[1].car.IsEmpty());
    // The two humans take places 0 and 1, which leaves places 2 and 3 for A and B, in list order.
    EXPECT_EQ(field[2].name.View(), u"A");
    EXPECT_EQ(field[3].name.View(), u"B");
    EXPECT_EQ(career_->tournamentInProgressPlayers, 2);
    // More humans than tournament cars: four at most.
    click.parameters.Set(u"PlayerCount", u"9");
    init.OnClicked(&click);
    EXPECT_EQ(career_->tournamentInProgressPlayers, 4);
    // The requested 9 is cut to 4, which leaves no place for A to F.
    for (const qzTournamentPlayer& player : Cup(0).standings) {
        EXPECT_TRUE(player.human);
    }
}

TEST_F(TournamentMenus, TheStandingsAreOrderedByPointsWithTheEarlierFirstOnATie) {
    // The three text children stand for place, name and points, in that order; the %d in a Key is
    // where the number goes, and the middle child has no Key because it receives the name.
    WriteHostFile(folder_ / "Menu" / "Line.qzMenu",
                  "<qzPanel><qzTextButton><Text Key=\"%d.\"/></qzTextButton>"
                  "<qzTextButton/><qzTextButton><Text Key=\"%d pts\"/></qzTextButton></qzPanel>");
    // A and C tie at 10 points, so the expected order is B, A, C, D, with A ahead because it comes
    // earlier in the standings.
    Cup(0).standings = {Player(u"A", u"X", 10), Player(u"B", u"X", 25), Player(u"C", u"X", 10),
                        Player(u"D", u"X", 0)};
    qzTournamentPlayers players;
    qzMultiList list;
    auto items =
        With<qzMenuItemUpdateItemsMsg>({{u"Template", u"Line.qzMenu"}, {u"OffsetY", u"30"}});
    items.item = &list;
    // The payload points at the list's own row vector, so the rows built by OnItems belong to the
    // list and are freed with DeleteRows.
    items.rows = &list.Rows();
    players.OnItems(&items);
    ASSERT_EQ(list.Rows().size(), 4u);
    // Rows keep the order of the standings and only their height shows the place: y is (place - 1)
    // * 30, so A in place 2 sits at 30 and B in place 1 at 0.
    const float expectedY[] = {30.0f, 0.0f, 60.0f, 90.0f};  // places 2, 1, 3, 4
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(static_cast<qzButton*>(list.Rows()[i])->y, expectedY[i]) << i;
    }
    auto* first = static_cast<qzPanel*>(list.Rows()[0]);
    auto text = [first](size_t child) {
        return std::u16string(
            static_cast<qzTextButton*>(first->children[child])->request.text.View());
    };
    EXPECT_EQ(text(0), u"2.");
    EXPECT_EQ(text(1), u"A");
    EXPECT_EQ(text(2), u"10 pts");
    // A smaller field drops rows from the end.
    Cup(0).standings.pop_back();
    // The same payload is sent again with D gone, so the existing four rows must shrink to three.
    players.OnItems(&items);
    EXPECT_EQ(list.Rows().size(), 3u);
    list.DeleteRows();
}

TEST_F(TournamentMenus, TheCupListNamesItsRowsAndChildrenWithTheirIndexes) {
    WriteHostFile(folder_ / "Menu" / "Cup.qzMenu",
                  "<qzPanel><Pos x=\"2\" y=\"3\"/><qzTextButton/><qzTextButton/></qzPanel>");
    qzTournaments tournaments;
    qzMultiList list;
    auto items =
        With<qzMenuItemUpdateItemsMsg>({{u"Template", u"Cup.qzMenu"}, {u"OffsetY", u"40"}});
    items.item = &list;
    items.rows = &list.Rows();
    tournaments.OnItems(&items);
    ASSERT_EQ(list.Rows().size(), 3u);
    auto* third = static_cast<qzPanel*>(list.Rows()[2]);
    EXPECT_EQ(third->internalName.View(), u"2");
    // Children carry the row's index too, so a mark placed on a child can tell which cup it
    // belongs to.
    EXPECT_EQ(third->children[1]->internalName.View(), u"2");
    // The template's y of 3 plus two steps of OffsetY 40 gives 83.
    EXPECT_FLOAT_EQ(third->y, 83.0f);

    // The marks of an "Indexed" child follow its own tournament; others the current one.
    qzTournamentLocked locked;
    qzTournamentFinished finished;
    // A win on cup 2 alone makes the finished mark differ between the cases below.
    Cup(2).wins = 1;
    struct Case {
        qzGameMenuItem* element;
        Parameters parameters;
        bool unlocked;
        bool won;
    };
    qzGameMenuItem outside;
    outside.internalName = u"7";
    // The second and third cases use the same row: with Indexed it answers for cup 1, which is
    // locked, and without it for the current cup 0, which is open.
    const Case cases[] = {{third->children[0], {{u"Indexed", u"1"}}, true, true},
                          {list.Rows()[1], {{u"Indexed", u"1"}}, false, false},
                          {list.Rows()[1], {}, true, false}};
    for (const Case& c : cases) {
        auto enabled = With<qzMenuEnabledMsg>(c.parameters);
        enabled.item = c.element;
        locked.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, c.unlocked ? 1 : 0);
        // The locked mark has just written its answer into this payload; setting it back to 1
        // means a 0 must come from the finished mark itself.
        enabled.enabled = 1;
        finished.OnEnabled(&enabled);
        EXPECT_EQ(enabled.enabled, c.won ? 1 : 0);
        auto colour = With<qzMenuColorMsg>(c.parameters);
        colour.item = c.element;
        colour.parameters.Set(u"DisabledColor", u"0.5");
        locked.OnColor(&colour);
        EXPECT_FLOAT_EQ(colour.colour.r, c.unlocked ? 0.5f : 1.0f);  // greyed when unlocked
    }
    // An index outside the list is refused: nothing changes.
    auto enabled = With<qzMenuEnabledMsg>({{u"Indexed", u"1"}});
    enabled.item = &outside;
    locked.OnEnabled(&enabled);
    // The 1 is the value the payload was created with, as index 7 lies beyond cups 0 to 2.
    EXPECT_EQ(enabled.enabled, 1);

    // Choosing a cup chooses its first race not yet run; with every race run, its first.
    Cup(0).races[0].runs = 1;
    auto change = With<qzMenuItemSelectionChangedMsg>({});
    change.row = list.Rows()[0];
    // R1 has one run and R2 none, so R2 is the first race still open.
    tournaments.OnSelectionChanged(&change);
    EXPECT_EQ(career_->currentRace.View(), u"R2");
    for (qzRaceListEntry& entry : Cup(0).races) {
        entry.runs = 2;
    }
    qzMenuMessage click;
    // A click carries no row and works on the cup already chosen; with each race at two runs it
    // falls back to R1.
    tournaments.OnClicked(&click);
    EXPECT_EQ(career_->currentRace.View(), u"R1");
    change.row = list.Rows()[2];  // a cup without races keeps the race
    tournaments.OnSelectionChanged(&change);
    EXPECT_EQ(career_->currentTournament, 2);
    EXPECT_EQ(career_->currentRace.View(), u"R1");
    change.row = &outside;
    tournaments.OnSelectionChanged(&change);
    EXPECT_EQ(career_->currentTournament, 2);
    auto init = With<qzMenuItemInitSelectionMsg>({});
    tournaments.OnInitSelection(&init);
    // The selection is the chosen cup's index as text, which matches the internal name of its row.
    EXPECT_EQ(init.selection.View(), u"2");
    list.DeleteRows();
}

TEST_F(TournamentMenus, ResetsClearTheChosenOrTheOtherCupsAndUnlockingOpensTheNext) {
    for (qzCareerTournament& cup : career_->tournaments) {
        cup.racesStarted = 2;
        cup.wins = 1;
    }
    Cup(0).races[1].runs = 3;
    Cup(0).races[1].wins = 1;
    career_->tournamentInProgress = 0;
    career_->tournamentInProgressPlayers = 1;
    qzTournamentReset reset;
    auto others = With<qzMenuMessage>({});
    // Cup 1 is the chosen one, so a reset without ResetSelected must clear cups 0 and 2 and leave
    // cup 1 alone.
    career_->currentTournament = 1;
    reset.OnClicked(&others);
    EXPECT_EQ(Cup(0).races[1].runs, 0);
    EXPECT_EQ(Cup(0).racesStarted, 0);
    EXPECT_EQ(Cup(0).wins, 1);  // the cup's own wins stay
    EXPECT_EQ(Cup(1).racesStarted, 2);
    EXPECT_EQ(career_->tournamentInProgress, 0);

    auto selected = With<qzMenuMessage>({{u"ResetSelected", u"1"}});
    reset.OnClicked(&selected);
    EXPECT_EQ(Cup(1).racesStarted, 0);
    // Resetting the chosen cup also ends the tournament in progress: -1 stands for no cup, and the
    // player count returns to 0.
    EXPECT_EQ(career_->tournamentInProgress, -1);
    EXPECT_EQ(career_->tournamentInProgressPlayers, 0);

    // The check: free while nothing is in progress, or the same cup with as many players.
    struct Case {
        int32_t inProgress;
        int32_t players;
        const char16_t* count;
        bool free;
    };
    // The chosen cup is still 1 here. The second case matches both cup and count, the third
    // differs in the count, and the fourth has cup 0 in progress instead.
    const Case cases[] = {
        {-1, 0, u"2", true}, {1, 1, u"1", true}, {1, 1, u"2", false}, {0, 1, u"1", false}};
    for (const Case& c : cases) {
        career_->tournamentInProgress = c.inProgress;
        career_->tournamentInProgressPlayers = c.players;
        qzDialogStack stack;
        WriteHostFile(folder_ / "Menu" / "Go.qzMenu", "<qzPanel/>");
        auto check = With<qzMenuMessage>({{u"PlayerCount", c.count}});
        // Only the link for the expected outcome is given, so a check that takes the other branch
        // finds no menu to open and the stack stays empty.
        check.parameters.Set(c.free ? u"Link" : u"PopupLink", u"Go.qzMenu");
        check.stack = &stack;
        qzTournamentCheck().OnClicked(&check);
        EXPECT_EQ(stack.size(), 1u) << c.inProgress << " " << c.players;
    }

    // Unlocking: the next cup opens and becomes the chosen one with its first open race.
    qzUnlockTournament unlock;
    qzMenuMessage click;
    career_->currentTournament = 0;
    Cup(0).unlockTournament = 7;  // outside the list: refused
    unlock.OnClicked(&click);
    EXPECT_EQ(career_->currentTournament, 0);
    Cup(0).unlockTournament = 1;
    // Cup 0 now names cup 1, which loses the lock set in SetUp and becomes the current cup.
    unlock.OnClicked(&click);
    EXPECT_FALSE(Cup(1).locked);
    EXPECT_EQ(career_->currentTournament, 1);
    Cup(1).unlockTournament = -1;
    // An unlock index of -1 is refused like 7 was, so cup 1 stays chosen.
    unlock.OnClicked(&click);
    EXPECT_EQ(career_->currentTournament, 1);
}

}  // namespace
