// The career's look-ups: races by key, race-list entries by kind, player cars and unlocks.
#include "frontend/career/career.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A career made global for the look-ups, with races "Alpha", an unnamed one keyed by its
// script, and "Gamma".
class CareerTest : public ::testing::Test {
protected:
    // The order of the AddRace calls fixes the indexes that Race takes: 0 is Alpha, 1 the unnamed
    // race and 2 Gamma. No TearDown is needed, since destroying the career also clears g_Career.
    void SetUp() override {
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        AddRace(u"Alpha", u"Scripts\\Alpha.qzScript");
        AddRace(u"", u"Scripts\\Beta.qzScript");
        AddRace(u"Gamma", u"Scripts\\Gamma.qzScript");
    }

    // The returned pointer stays valid when more races are added, because the vector moves only
    // the owning pointers and not the races.
    qzCareerRace* AddRace(const char16_t* name, const char16_t* script) {
        auto race = std::make_unique<qzCareerRace>();
        race->name = name;
        race->script = script;
        career_->races.push_back(std::move(race));
        return career_->races.back().get();
    }

    // Sets the race alone and leaves the other fields at their defaults. The entry does not own
    // the race, which must stay in career_->races.
    static qzRaceListEntry Entry(qzCareerRace* race) {
        qzRaceListEntry entry;
        entry.race = race;
        return entry;
    }

    qzCareerRace* Race(size_t index) const { return career_->races[index].get(); }

    std::unique_ptr<qzCareer> career_;
};

// A miss is recognised by the address of one shared record, so callers get a usable reference
// instead of null.
TEST_F(CareerTest, AnUnknownRaceIsTheOneSharedInvalidDefinition) {
    qzCareerRace& invalid = FindRaceDefinition(u"Nowhere");
    EXPECT_EQ(invalid.name.View(), u"Invalid");
    EXPECT_EQ(invalid.raceScreen.View(), u"CarSelect.qzMenu");
    EXPECT_TRUE(invalid.career);
    EXPECT_EQ(invalid.tournamentIndex, -1);
    EXPECT_EQ(&FindRaceDefinition(u"Elsewhere"), &invalid);
    // Without a career every look-up still answers.
    career_.reset();
    // Destroying the career resets the global pointer, which keeps the look-ups below from reading
    // a destroyed object.
    EXPECT_EQ(g_Career, nullptr);
    EXPECT_EQ(&FindRaceDefinition(u"Alpha"), &invalid);
    EXPECT_EQ(FindRaceListEntry(u"Alpha", 0).race, nullptr);
}

TEST_F(CareerTest, RacesAreFoundByNameOrByScriptWithoutRegardToCase) {
    EXPECT_EQ(&FindRaceDefinition(u"alpha"), Race(0));
    // Race 1 has no name, so its script serves as the key, again without regard to case.
    EXPECT_EQ(&FindRaceDefinition(u"scripts\\BETA.qzScript"), Race(1));
    // A named race is not found by its script.
    EXPECT_EQ(FindRaceDefinition(u"Scripts\\Alpha.qzScript").name.View(), u"Invalid");
}

TEST_F(CareerTest, EachKindSearchesItsOwnRaceList) {
    career_->careerRaces = {Entry(Race(0))};
    career_->ghostRaces = {Entry(Race(1))};
    career_->multiplayerRaces = {Entry(Race(2))};
    // Only the second tournament has a race, so finding one there depends on currentTournament
    // being 1.
    career_->tournaments.resize(2);
    career_->tournaments[1].races = {Entry(Race(2))};
    career_->currentTournament = 1;
    struct Case {
        int32_t kind;
        const char16_t* found;
        const char16_t* missing;
    };
    // Kinds 1 and 2 share the ghost list, while 0 and the unlisted 7 and -1 use the career list.
    // Gamma is in both the multiplayer list and the current tournament, where kinds 3 to 5 look.
    // Each row also names a race that its list lacks.
    const Case cases[] = {
        {0, u"Alpha", u"Gamma"},
        {1, u"Scripts\\Beta.qzScript", u"Alpha"},
        {2, u"Scripts\\Beta.qzScript", u"Alpha"},
        {3, u"Gamma", u"Alpha"},
        {4, u"Gamma", u"Alpha"},
        {5, u"Gamma", u"Alpha"},
        {7, u"Alpha", u"Scripts\\Beta.qzScript"},
        {-1, u"Alpha", u"Gamma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        qzRaceListEntry& found = FindRaceListEntry(c.found, c.kind);
        ASSERT_NE(found.race, nullptr);
        // Compares the key and not the name, because the ghost list's race has no name.
        EXPECT_TRUE(found.race->Key().EqualsNoCase(c.found));
        EXPECT_EQ(FindRaceListEntry(c.missing, c.kind).race, nullptr);
    }
    // A current tournament that does not exist holds no races.
    career_->currentTournament = 5;
    // With two tournaments, index 5 is out of range and counts as an empty list. Gamma is still in
    // the multiplayer list, so kind 4 does not fall back to that one.
    EXPECT_EQ(FindRaceListEntry(u"Gamma", 4).race, nullptr);
}

// A failed look-up returns a writable entry, so each miss must reset it, or values written by one
// caller would show up for the next. A null race is the sign of a miss.
TEST_F(CareerTest, TheEmptyEntryComesBackClearedAfterACallerWroteIntoIt) {
    qzRaceListEntry& empty = FindRaceListEntryDefault(u"Nowhere");
    empty.lapTime = 12.5f;
    empty.runs = 3;
    qzRaceListEntry& again = FindRaceListEntryDefault(u"Elsewhere");
    EXPECT_EQ(again.race, nullptr);
    EXPECT_EQ(again.lapTime, 0.0f);
    EXPECT_EQ(again.runs, 0);
}

// The same race is put in all four lists, so only the address of the returned entry shows which
// list was searched.
TEST_F(CareerTest, ParametersChooseTheRaceList) {
    career_->careerRaces = {Entry(Race(0))};
    career_->ghostRaces = {Entry(Race(0))};
    career_->multiplayerRaces = {Entry(Race(0))};
    career_->tournaments.resize(1);
    career_->tournaments[0].races = {Entry(Race(0))};
    struct Case {
        const char16_t* name;
        const char16_t* value;
        qzRaceList* list;
    };
    // A value of 0 counts as not set, and a name the look-up does not know is ignored; both lead
    // to the career list. Tournament with the value 2 still reaches the first and only tournament,
    // so the value is not used as its index.
    const Case cases[] = {
        {u"MP", u"1", &career_->multiplayerRaces},
        {u"Ghost", u"1", &career_->ghostRaces},
        {u"Tournament", u"2", &career_->tournaments[0].races},
        {u"MP", u"0", &career_->careerRaces},
        {u"Other", u"1", &career_->careerRaces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qzSharedString(c.name).NewNarrow().get());
        qzPropertyList parameters;
        parameters.Set(c.name, c.value);
        EXPECT_EQ(&FindRaceListEntryForParameters(u"Alpha", parameters), &c.list->front());
    }
}

TEST_F(CareerTest, UnlockingAppendsANewRaceOnceAndMakesItCurrent) {
    LogCapture log;
    career_->careerRaces = {Entry(Race(0))};
    career_->currentRace = u"Alpha";
    // Unlocking works on the list passed in, but the race it adds also becomes the career's
    // current race.
    UnlockRace(u"Gamma", career_->careerRaces);
    ASSERT_EQ(career_->careerRaces.size(), 2u);
    EXPECT_EQ(career_->careerRaces[1].race, Race(2));
    EXPECT_EQ(career_->careerRaces[1].runs, 0);
    EXPECT_EQ(career_->currentRace.View(), u"Gamma");
    EXPECT_EQ(log.Count(u"Unlocking race = Gamma"), 1u);

    // Set back to Alpha so that a repeated unlock that wrongly changed the current race would be
    // noticed.
    career_->currentRace = u"Alpha";
    // The check for a race already in the list ignores case, so "gamma" matches Gamma and nothing
    // is added or selected.
    UnlockRace(u"gamma", career_->careerRaces);
    EXPECT_EQ(career_->careerRaces.size(), 2u);
    EXPECT_EQ(career_->currentRace.View(), u"Alpha");

    // A name no race has unlocks the "Invalid" definition.
    UnlockRace(u"Nowhere", career_->careerRaces);
    ASSERT_EQ(career_->careerRaces.size(), 3u);
    EXPECT_EQ(career_->careerRaces[2].race, &InvalidRaceDefinition());
}

TEST_F(CareerTest, ThePendingChallengeDecidesTheCurrentRaceButNotTheListLookUp) {
    career_->careerRaces = {Entry(Race(0))};
    career_->currentRace = u"Alpha";
    EXPECT_EQ(&GetCurrentRaceDefinition(), Race(0));
    // Gamma is in no race list here. The pending challenge is resolved against the race
    // definitions and leaves currentRace itself unchanged.
    career_->pendingChallengeRace = u"Gamma";
    EXPECT_EQ(&GetCurrentRaceDefinition(), Race(2));
    EXPECT_EQ(FindRaceListEntry(career_->currentRace, 0).race, Race(0));
}

TEST_F(CareerTest, APlayerCarIndexThatDesignatesNoRecordGivesTheDefaultSetUp) {
    // The career has no player cars yet, so any index misses and the shared default set-up comes
    // back, while GetPlayerCar reports the same case with null.
    qzCarSetup& fallback = career_->GetPlayerCarSetup(0, false);
    EXPECT_EQ(fallback.manualGear, 0);
    EXPECT_EQ(fallback.engineFactors[9], 1.0f);
    EXPECT_EQ(career_->GetPlayerCar(0, false), nullptr);

    auto car = std::make_unique<qzCareerCar>();
    car->name = u"Runner";
    career_->cars.push_back(std::move(car));
    // Both records come from the same definition; the skin indexes 2 and 3 are there to tell them
    // apart.
    career_->AddPlayerCar(career_->cars[0].get()).setup.skinIndex = 2;
    career_->AddPlayerCar(career_->cars[0].get()).setup.skinIndex = 3;
    career_->selectedCar[1] = 1;
    career_->tournamentCar[1] = 0;
    // The flag picks the table: false reads selectedCar, which gives record 1 with skin 3, and
    // true reads tournamentCar, which gives record 0 with skin 2.
    EXPECT_EQ(career_->GetPlayerCarSetup(1, false).skinIndex, 3);
    EXPECT_EQ(career_->GetPlayerCarSetup(1, true).skinIndex, 2);
    // With two records the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int32_t index : {-1, 2, 1000}) {
        career_->selectedCar[2] = index;
        EXPECT_EQ(&career_->GetPlayerCarSetup(2, false), &fallback) << index;
    }
    // The player number is checked in the same way as the car index, below zero and past the last
    // slot.
    EXPECT_EQ(&career_->GetPlayerCarSetup(4, false), &fallback);
    EXPECT_EQ(&career_->GetPlayerCarSetup(-1, true), &fallback);
    // Two records share this car, and the first one's index is returned.
    EXPECT_EQ(career_->IndexOfPlayerCar(career_->cars[0].get()), 0);
    EXPECT_EQ(career_->IndexOfPlayerCar(nullptr), -1);
}

}  // namespace
