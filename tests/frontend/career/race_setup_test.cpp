// A career race from its start to its outcome: the player slots each race kind makes, the
// countdown of the race-start button, the prize and the unlocks a result gives, tournaments
// decided at their last race, and the ghost data of a race entry.
#include "frontend/career/race_setup.h"

#include "foundation/property_list.h"
#include "frontend/career/session_link.h"
#include "net/session/racing_tvl.h"
#include "net/session/session_career.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "platform/text/random.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/drivers/ghost.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A car as the network sees it: the states and inputs that reach its id.
class qzCarStateProbe : public qzEntity {
    // Maps each network message to its handler. The handlers store copies of what they are handed,
    // so a test can look at a message after the call that delivered it has returned.
    QZ_CLASS(qzCarStateProbe, qzEntity, QZ_ON(qzMessages::qzCarDataMessage, OnCarData),
             QZ_ON(qzMessages::qzCarInputMessage, OnCarInput))
public:
    void OnCarData(qzCarData* data) { states.push_back(*data); }
    void OnCarInput(qzCarInput* input) { inputs.push_back(*input); }

    std::vector<qzCarData> states;
    std::vector<qzCarInput> inputs;
};

namespace {

// Runs `step` until `done` holds (a few seconds of tries at most).
bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    // 600 tries with 5 ms between them give at least three seconds. The step runs before the
    // check, so it happens at least once, and the sleep gives the sockets time to deliver. False
    // means the tries ran out; callers assert on it.
    for (int i = 0; i < 600; ++i) {
        step();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// `runs` lets a test present a race as already started without starting it, as the tournament test
// does.
qzRaceListEntry EntryFor(qzCareerRace* race, int32_t runs = 0) {
    qzRaceListEntry entry;
    entry.race = race;
    entry.runs = runs;
    return entry;
}

// With choice and chance left at their defaults, such an unlock is given directly: no menu is
// opened and no draw is made.
qzRaceUnlock UnlockOf(const char16_t* race) {
    qzRaceUnlock unlock;
    unlock.race = race;
    return unlock;
}

// A career with the cars "Runner" and "Hauler" (the player owns a Runner) and the race "Demo"
// (script "Scripts\Missing.qzScript", which no folder holds, so nothing loads) against three
// opponents.
class RaceSetup : public TempFolderTest {
protected:
    // The base class prepares the folder, then the career is made and published through g_Career
    // before cars, opponents and entries are added to it.
    void SetUp() override {
        TempFolderTest::SetUp();
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        career_->playerName = u"Tavi";
        for (const char16_t* name : {u"Runner", u"Hauler"}) {
            auto car = std::make_unique<qzCareerCar>();
            car->name = name;
            car->typeNames = {qzSharedString(name)};
            career_->cars.push_back(std::move(car));
        }
        // The two cars differ in ammunition, 200 and 300, so a slot that got the wrong car's setup
        // is noticed.
        career_->cars[0]->maxAmmo[0] = 200;
        career_->cars[1]->maxAmmo[0] = 300;
        career_->AddPlayerCar(career_->cars[0].get());
        demo_ = AddRace(u"Demo");
        for (const char16_t* car : {u"Runner", u"Hauler", u"Hauler"}) {
            qzCareerOpponent& opponent = demo_->opponents.emplace_back();
            opponent.name = u"AI";
            opponent.car = car;
            // Three values unlike each other, because they end in three different places of the
            // player slot: factors[0], factors[5] and the condition of the car setup.
            opponent.torque = 0.9f;
            opponent.delay = 6.0f;
            opponent.hp = 0.75f;
        }
        demo_->lapCount = 3;
        // A result can append unlocked races to this vector while the caller still holds a
        // reference to one of its entries, as the test of a win does. Without the reserve, the
        // append could move the entries and leave that reference dangling.
        career_->careerRaces.reserve(16);  // as a load reserves a place for every race
        career_->careerRaces.push_back(EntryFor(demo_));
        career_->currentRace = u"Demo";
    }
    void TearDown() override {
        // g_Variables outlives the fixture. Without this, a lap or player count set by one test
        // would still apply in the next.
        for (const char16_t* name : {u"RacePlayerCount", u"GhostLapCount", u"MPLapCount"}) {
            g_Variables.Set(name, u"", true);
        }
        // The race game is released while the career still exists, and the career is freed only
        // afterwards.
        ReleaseRaceGame();
        career_.reset();
        TempFolderTest::TearDown();
    }

    // Adds a definition only, with no list entry, so the race stays locked until a result unlocks
    // it. The returned pointer stays valid as further races are added, because the vector holds
    // unique_ptrs and not the races themselves.
    qzCareerRace* AddRace(const char16_t* name) {
        auto race = std::make_unique<qzCareerRace>();
        race->name = name;
        race->script = u"Scripts\\Missing.qzScript";
        career_->races.push_back(std::move(race));
        return career_->races.back().get();
    }

    std::unique_ptr<qzCareer> career_;
    qzCareerRace* demo_ = nullptr;
    qzGameRoot root_{nullptr, nullptr};
};

TEST_F(RaceSetup, ACareerRaceGivesThePlayerTheirCarAndTheOpponentsTheirSlots) {
    root_.players.resize(5);  // a start replaces every slot
    qzRaceListEntry& entry = career_->careerRaces[0];
    // The start returns false because the level cannot be loaded, but by then the slots, HUD
    // prefix and lap count are set. That is why these tests can check them without a level on
    // disk.
    EXPECT_FALSE(StartCareerRaceIn(root_, entry, kRaceKindCareer, 3));  // the script is missing
    ASSERT_EQ(root_.players.size(), 4u);
    const qzPlayerSlot& human = root_.players[0];
    EXPECT_EQ(human.name.View(), u"Tavi");
    EXPECT_EQ(human.carName.View(), u"Runner");
    EXPECT_EQ(human.slotNumber, 0);
    EXPECT_EQ(human.aiFlag, 0);
    EXPECT_EQ(human.CarSetup().maxAmmo[0], 200);
    for (int32_t i = 1; i < 4; ++i) {
        // Slot 0 is the player, so slot i holds opponent i - 1: slot 2 is the second opponent,
        // with the Hauler and its 300 rounds.
        const qzPlayerSlot& ai = root_.players[static_cast<size_t>(i)];
        EXPECT_EQ(ai.slotNumber, i);
        EXPECT_EQ(ai.aiFlag, 1);
        EXPECT_FLOAT_EQ(ai.factors[0], 0.9f);
        EXPECT_FLOAT_EQ(ai.factors[5], 6.0f);
        EXPECT_FLOAT_EQ(ai.CarSetup().condition, 0.75f);
    }
    EXPECT_EQ(root_.players[2].carName.View(), u"Hauler");
    EXPECT_EQ(root_.players[2].CarSetup().maxAmmo[0], 300);
    EXPECT_EQ(root_.hudPrefix.View(), u"HUD\\SP_");
    EXPECT_EQ(root_.lapOverride, 3);
    EXPECT_EQ(root_.secondRaceSetting, -1);
    // The run is counted although the level failed to load. A start refused earlier, for lack of a
    // car or a session, does not count.
    EXPECT_EQ(entry.runs, 1);
    EXPECT_EQ(demo_->raceKind, kRaceKindCareer);
}

TEST_F(RaceSetup, FortyOpponentsKeepThirtyTwoAndTheOneInThePlayersCarIsAmongThoseRemoved) {
    demo_->opponents.clear();
    for (int i = 0; i < 40; ++i) {
        // Opponent 17 is the only one in the player's Runner. Eight of the forty have to go, and
        // he must be one of them, so each of the remaining 32 drives a Hauler.
        demo_->opponents.emplace_back().car = i == 17 ? u"Runner" : u"Hauler";
    }
    // The removal draws random numbers, so several seeds are tried. Each start gives 32 opponents
    // plus the player, 33 slots, and replaces those of the start before.
    for (uint32_t seed : {1u, 7u, 99u}) {
        qz::platform::SeedRand(seed);
        StartCareerRaceIn(root_, career_->careerRaces[0], kRaceKindCareer, 3);
        ASSERT_EQ(root_.players.size(), 33u);
        for (size_t i = 1; i < root_.players.size(); ++i) {
            EXPECT_EQ(root_.players[i].carName.View(), u"Hauler") << seed;
        }
    }
    // The variable limits the opponents and does not include the player: 2 + 1 = 3 slots.
    g_Variables.Set(u"RacePlayerCount", u"2");
    StartCareerRaceIn(root_, career_->careerRaces[0], kRaceKindCareer, 3);
    EXPECT_EQ(root_.players.size(), 3u);
}

TEST_F(RaceSetup, AGhostRecordedInSlotZeroStandsBeforeThePlayerWhoTakesSlotOne) {
    // The lap count is part of the ghost's file name, so this value has to match the Missing_2
    // file written below.
    g_Variables.Set(u"GhostLapCount", u"2");
    qzGhost ghost;
    // The same name as the player's "Tavi" apart from letter case. That is enough to be taken as
    // the player's own ghost, so the slot must not show "tavi".
    ghost.driverName = u"tavi";  // the player's own ghost is named by the language
    ghost.carTypeName = u"Hauler";
    ghost.slotNumber = 0;
    const std::vector<uint8_t> bytes = ghost.ToBytes();
    WriteHostFile(folder_ / "Scripts" / "Missing_2.qzGhost",
                  std::string(bytes.begin(), bytes.end()));

    // The 7 is there to be ignored: a ghost race takes its laps from GhostLapCount. Demo's three
    // opponents get no slots either, which leaves the ghost and the player.
    StartCareerRaceIn(root_, career_->careerRaces[0], kRaceKindGhost, 7);
    EXPECT_EQ(root_.ghostFile.View(), u"Scripts\\Missing_2.qzGhost");
    EXPECT_EQ(root_.hudPrefix.View(), u"HUD\\GR_");
    EXPECT_EQ(root_.lapOverride, 2);  // the ghost lap count, not the argument
    ASSERT_EQ(root_.players.size(), 2u);
    EXPECT_EQ(root_.players[0].carName.View(), u"Hauler");
    EXPECT_EQ(root_.players[0].slotNumber, 0);
    ASSERT_NE(root_.players[0].ghost, nullptr);
    EXPECT_NE(root_.players[0].name.View(), u"tavi");
    EXPECT_EQ(root_.players[1].name.View(), u"Tavi");
    EXPECT_EQ(root_.players[1].slotNumber, 1);

    // Without the file: the player alone, in slot 0.
    g_Variables.Set(u"GhostLapCount", u"5");
    // Changing the lap count changes the file name to Missing_5, which does not exist, so the
    // player moves back from slot 1 to slot 0.
    StartCareerRaceIn(root_, career_->careerRaces[0], kRaceKindGhost, 7);
    ASSERT_EQ(root_.players.size(), 1u);
    EXPECT_EQ(root_.players[0].slotNumber, 0);
    EXPECT_EQ(root_.players[0].ghost, nullptr);
}

TEST_F(RaceSetup, AStartThatCannotSeatEveryPlayerIsRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        int32_t kind;
        const char16_t* line;
    };
    const Case cases[] = {
        {"second player without a car", kRaceKindSplitScreen,
         u"StartCareerRace: player 2 has no car to race Demo: the race is not started"},
        {"multiplayer without a multiplayer game", kRaceKindMultiplayer,
         u"StartCareerRace: a multiplayer race needs a multiplayer game: host or join one first"},
        {"no tournament", kRaceKindTournament, u"StartCareerRace: there is no current tournament"},
    };
    // Two slots that no start made. If a refused start touched the players, their number would no
    // longer be 2.
    root_.players.resize(2);
    // The player owns one car, so index 5 points at none. Only the split-screen case needs a
    // second player's car.
    career_->selectedCar[1] = 5;  // player 2's car index designates no car
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that a count of 1 refers to this start alone.
        LogCapture log;
        EXPECT_FALSE(StartCareerRaceIn(root_, career_->careerRaces[0], c.kind, 3));
        EXPECT_EQ(log.Count(c.line), 1u);
        EXPECT_EQ(root_.players.size(), 2u);
        EXPECT_EQ(career_->careerRaces[0].runs, 0);
    }
    // The last car sold: player 1 has none either.
    career_->playerCars.clear();
    LogCapture log;
    EXPECT_FALSE(StartCareerRaceIn(root_, career_->careerRaces[0], kRaceKindCareer, 3));
    EXPECT_EQ(log.Count(u"StartCareerRace: player 1 has no car to race Demo: the race is not "
                        u"started"),
              1u);
}

TEST_F(RaceSetup, ThePrizeIsSharedByOneMoreThanTheWinsBefore) {
    demo_->win = 1000;
    demo_->lose = 300;
    // Set by hand because no race is started here; a start would store the kind in the race.
    demo_->raceKind = kRaceKindCareer;
    qzRaceListEntry& entry = career_->careerRaces[0];
    qzCareerRaceResult result;
    // Wins before the result are 0, 1, 2 and 3. The prizes are 1000 / 1, 1000 / 2, 1000 / 3 cut to
    // 333, and for the loss 300 / 4 = 75. Demo is the only race in the list, so it stays the
    // current one and each result counts.
    const std::pair<bool, int32_t> runs[] = {{true, 1000}, {true, 500}, {true, 333}, {false, 75}};
    for (const auto& [won, gain] : runs) {
        const int32_t before = career_->money;
        ApplyRaceResult(entry, result, won);
        EXPECT_EQ(career_->money - before, gain) << won;
    }
    EXPECT_EQ(entry.wins, 3);

    // Losing after two wins pays a third of the loss prize.
    entry.wins = 2;
    career_->money = 0;
    ApplyRaceResult(entry, result, false);
    EXPECT_EQ(career_->money, 100);

    // The race's cash and an overflow stay inside the 32-bit range.
    result.cash = 3.0e9f;
    // 3.0e9 is more than an int32_t can hold. The total stops at 2147483647 and does not wrap to a
    // negative amount.
    ApplyRaceResult(entry, result, false);
    EXPECT_EQ(career_->money, 2147483647);
}

TEST_F(RaceSetup, AWinRecordsTheResultUnlocksRacesAndCarsAndMovesToTheNextRace) {
    qzCareerRace* chase = AddRace(u"Chase");
    demo_->unlocks.push_back(UnlockOf(u"Chase"));
    // A repeated name and one that no car has: only a single Hauler may become available.
    demo_->unlockCars = {u"Hauler", u"Hauler", u"Nothing"};
    demo_->giveCars = {u"Hauler", u"Runner"};
    qzRaceListEntry& entry = career_->careerRaces[0];
    // An older, slower time that 90 has to replace. The lap time has no earlier value, so 30 is
    // simply taken over.
    entry.trackTime = 100.0f;
    qzCareerRaceResult result;
    result.health = 0.5f;
    result.nitro = 0.25f;
    result.raceTime = 90.0f;
    result.bestLap = 30.0f;
    // The returned vector lists menus to open. This unlock has no choice, so nothing is returned
    // and Chase goes straight into the career list.
    EXPECT_TRUE(ApplyRaceResult(entry, result, true).empty());
    EXPECT_FLOAT_EQ(entry.trackTime, 90.0f);
    EXPECT_FLOAT_EQ(entry.lapTime, 30.0f);
    // Health and nitro left at the finish are stored in the car the player owns, not in the car's
    // definition.
    EXPECT_FLOAT_EQ(career_->playerCars[0].setup.condition, 0.5f);
    EXPECT_FLOAT_EQ(career_->playerCars[0].setup.nitro, 0.25f);
    ASSERT_EQ(career_->availableCars.size(), 1u);
    EXPECT_EQ(career_->availableCars[0], career_->cars[1].get());
    ASSERT_EQ(career_->playerCars.size(), 2u);  // the Hauler given; the Runner owned already
    EXPECT_EQ(career_->playerCars[1].car, career_->cars[1].get());
    ASSERT_EQ(career_->careerRaces.size(), 2u);
    EXPECT_EQ(career_->careerRaces[1].race, chase);
    EXPECT_EQ(career_->currentRace.View(), u"Chase");  // unlocked, and the first without a win

    // A result for a race that is not the current one changes nothing.
    const int32_t money = career_->money;
    // The win above made Chase the current race, so this second result for Demo is dropped whole:
    // no money and no second win.
    EXPECT_TRUE(ApplyRaceResult(entry, result, true).empty());
    EXPECT_EQ(career_->money, money);
    EXPECT_EQ(entry.wins, 1);
}

TEST_F(RaceSetup, AChoiceUnlockOpensItsMenusAndLeavesItsRaceAsTheChallenge) {
    AddRace(u"Duel");
    qzRaceUnlock unlock = UnlockOf(u"Duel");
    // A non-empty choice turns the unlock into an offer. Its menus are returned, the race waits in
    // pendingChallengeRace, and no entry is added until the challenge is accepted.
    unlock.choice = {u"Challenge.qzMenu"};
    demo_->unlocks.push_back(unlock);
    const std::vector<qzSharedString> menus =
        ApplyRaceResult(career_->careerRaces[0], qzCareerRaceResult(), true);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].View(), u"Challenge.qzMenu");
    EXPECT_EQ(career_->pendingChallengeRace.View(), u"Duel");
    EXPECT_EQ(career_->careerRaces.size(), 1u);
}

TEST_F(RaceSetup, BetweenOneAndThreeRandomUnlocksGiveOneOrTwoNeverThree) {
    for (const char16_t* name : {u"R1", u"R2", u"R3", u"R4"}) {
        AddRace(name);
        qzRaceUnlock unlock = UnlockOf(name);
        unlock.chance = 0.5f;
        demo_->unlocks.push_back(unlock);
    }
    // The number to unlock is drawn from the minimum up to, but not including, the maximum, so 1
    // and 3 give 1 or 2. Four candidates leave enough to choose from in either case.
    demo_->unlockCountMin = 1;
    demo_->unlockCountMax = 3;
    std::set<size_t> counts;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        qz::platform::SeedRand(seed);
        // Undoes the previous round: the unlocked entries, the win and the move to another current
        // race. Without the last reset the result would be ignored, since Demo would no longer be
        // the current race.
        career_->careerRaces.resize(1);
        career_->careerRaces[0].wins = 0;
        career_->currentRace = u"Demo";
        ApplyRaceResult(career_->careerRaces[0], qzCareerRaceResult(), true);
        // Demo's own entry is not counted. With fixed seeds the same counts come out in each run,
        // and the twenty rounds must produce both 1 and 2.
        counts.insert(career_->careerRaces.size() - 1);
    }
    EXPECT_EQ(counts, (std::set<size_t>{1, 2}));
}

TEST_F(RaceSetup, ATournamentIsDecidedAtItsLastRace) {
    qzCareerTournament& t = career_->tournaments.emplace_back();
    for (const char16_t* name : {u"T1", u"T2", u"T3"}) {
        qzCareerRace* race = AddRace(name);
        race->raceKind = kRaceKindTournament;
        // One run each and the tournament kind, as if the races had been started; this test only
        // applies results.
        t.races.push_back(EntryFor(race, 1));
    }
    // With this value the standings decide: the human's 10 points against 12 lose, and 12 against
    // 12 win.
    t.requiredPoints = -1;
    t.wonScreen = u"Won.qzMenu";
    t.lostScreen = u"Lost.qzMenu";
    t.standings.resize(2);
    t.standings[0].human = true;
    t.standings[0].points = 10;
    t.standings[1].points = 12;
    career_->currentRace = u"T3";

    t.racesStarted = 2;  // a race still to run: no outcome yet
    // Two of three races have been started, so no screen is returned. The current race still moves
    // on, to T1, which has no win yet.
    EXPECT_TRUE(ApplyRaceResult(t.races[2], qzCareerRaceResult(), false).empty());
    EXPECT_EQ(career_->currentRace.View(), u"T1");

    // The result above moved the current race to T1, and a result for a race that is not current
    // is ignored, so T3 is made current again before each call.
    career_->currentRace = u"T3";
    t.racesStarted = 3;
    std::vector<qzSharedString> menus = ApplyRaceResult(t.races[2], qzCareerRaceResult(), false);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].View(), u"Lost.qzMenu");

    career_->currentRace = u"T3";
    t.standings[0].points = 12;  // level with the best wins
    t.unlockCars = {u"Hauler"};
    // Winning the tournament adds to its own win count and makes its unlock car available, apart
    // from whatever the single race gives.
    menus = ApplyRaceResult(t.races[2], qzCareerRaceResult(), true);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].View(), u"Won.qzMenu");
    EXPECT_EQ(t.wins, 1);
    EXPECT_EQ(career_->availableCars.size(), 1u);
}

TEST_F(RaceSetup, TheGhostFileNamesTheLapCountAndItsHeaderGivesTheEntrysGhostData) {
    qzCareerRace canal;
    // The name is the script's path up to the dot, then an underscore, the lap count and the ghost
    // extension. An unset lap count appears as -1. A script without a dot contributes nothing,
    // which leaves "_3.qzGhost".
    canal.script = u"Scripts\\Canal.qzScript";
    EXPECT_EQ(GhostFileName(canal).View(), u"Scripts\\Canal_-1.qzGhost");
    g_Variables.Set(u"GhostLapCount", u"3");
    EXPECT_EQ(GhostFileName(canal).View(), u"Scripts\\Canal_3.qzGhost");
    canal.script = u"NoDot";
    EXPECT_EQ(GhostFileName(canal).View(), u"_3.qzGhost");

    qzGhost ghost;
    ghost.raceTime = 62.5f;
    // The entry shows 187 for a recorded time of 190, so the track time is not copied as it
    // stands. The header's raceTime goes into ghostLapTime unchanged.
    ghost.recordedTime = 190.0f;
    ghost.driverName = u"Ria";
    const std::vector<uint8_t> bytes = ghost.ToBytes();
    WriteHostFile(folder_ / "Scripts" / "Missing_3.qzGhost",
                  std::string(bytes.begin(), bytes.end()));
    qzRaceListEntry& entry = career_->careerRaces[0];
    RefreshRaceEntryGhost(entry);
    EXPECT_EQ(entry.ghostName.View(), u"Ria");
    EXPECT_FLOAT_EQ(entry.ghostTrackTime, 187.0f);
    EXPECT_FLOAT_EQ(entry.ghostLapTime, 62.5f);

    g_Variables.Set(u"GhostLapCount", u"4");  // no file for four laps
    // The entry still holds Ria's data from the call before. A missing file must clear it, or the
    // list would show a ghost for a lap count that has none.
    RefreshRaceEntryGhost(entry);
    EXPECT_TRUE(entry.ghostName.IsEmpty());
    EXPECT_EQ(entry.ghostTrackTime, 0.0f);
    EXPECT_EQ(entry.ghostLapTime, 0.0f);
}

TEST_F(RaceSetup, TheCountdownStartsTheRaceOnceTheSecondsLeftDropBelowZero) {
    RaceStartCountdown countdown;
    countdown.Update(1.0f);  // idle
    EXPECT_EQ(career_->careerRaces[0].runs, 0);
    // 1.5 s falls to 0.5, then 0.1, then -0.3. Only the value below zero starts the race; it stays
    // negative afterwards, which is the idle state, so the next update does not start it again.
    countdown.Restart(1.5f);
    countdown.Update(1.0f);
    EXPECT_EQ(career_->careerRaces[0].runs, 0);
    countdown.Update(0.4f);
    EXPECT_EQ(career_->careerRaces[0].runs, 0);  // 0.1 s left
    countdown.Update(0.4f);
    EXPECT_EQ(career_->careerRaces[0].runs, 1);  // started (the script is missing: no level)
    EXPECT_EQ(countdown.lapCount, 3);
    EXPECT_LT(countdown.secondsLeft, 0.0f);
    countdown.Update(1.0f);  // idle again
    EXPECT_EQ(career_->careerRaces[0].runs, 1);
    // The level could not be loaded, so no race game is kept, although the run was counted.
    EXPECT_EQ(CareerRaceGame(), nullptr);

    // A multiplayer countdown of 3.5 s while hosting a game: each whole second goes to the
    // players as a chat line; the lap count comes from MPLapCount.
    g_Variables.Set(u"MPLapCount", u"5");
    qzRacingTVL* session = CreateRacingSession();
    // Port 0 avoids a clash with a port already in use on the machine running the tests.
    session->ownEntry.port = 0;  // a port the system chooses
    session->ownEntry.address = u"127.0.0.1";
    session->lanPort = 0;
    ASSERT_TRUE(session->Host(false));
    // The host's own player enters the game record only after some updates. The countdown waits
    // for that, as its chat lines are sent to the players of the game.
    for (int i = 0; i < 200 && session->gameRecord.playerCount == 0; ++i) {
        session->Update(0.01f);
    }
    countdown.raceKind = kRaceKindMultiplayer;
    countdown.Restart(3.5f);
    // Steps of 0.9 take 3.5 to 2.6, 1.7, 0.8 and -0.1. They pass 3, 2 and 1 once each, which gives
    // three lines; the fourth starts the race and the fifth finds the countdown idle.
    for (int i = 0; i < 5; ++i) {
        countdown.Update(0.9f);
    }
    for (int i = 0; i < 200 && session->chatLines.size() < 3; ++i) {
        session->Update(0.01f);
    }
    std::vector<std::u16string> seconds;
    for (const qzSharedString& line : session->chatLines) {
        // Chat lines start with the sender's name. Cutting after the last ": " turns "Tavi: 3"
        // into "3".
        seconds.emplace_back(line.View().substr(line.View().rfind(u": ") + 2));
    }
    EXPECT_EQ(seconds, (std::vector<std::u16string>{u"3", u"2", u"1"}));
    EXPECT_EQ(countdown.lapCount, 5);
    DestroyRacingSession();

    // With the menu flag the countdown opens the menu instead of starting a race.
    LogCapture menuLog;
    countdown.raceKind = kRaceKindCareer;
    countdown.menuFlag = 1;
    countdown.menuName = u"Lobby.qzMenu";
    // Zero is not below zero, so Restart alone does nothing; the update of 0.1 brings the value to
    // -0.1 and triggers it. The tests have no main menu, so the log line shows that the menu was
    // tried, and the unchanged run count shows that no race was started.
    countdown.Restart(0.0f);
    countdown.Update(0.1f);
    EXPECT_EQ(menuLog.Count(u"Lobby.qzMenu cannot be shown: there is no main menu"), 1u);
    EXPECT_EQ(career_->careerRaces[0].runs, 1);
}

}  // namespace

// Host and guest live in one process and talk over loopback sockets. The test goes through
// joining, handing the sockets to two games, sending a car message each way, and handing the
// sockets back. Both sides use the same career, so both players are called Tavi and drive a
// Runner; only their connection ids tell them apart.
TEST_F(RaceSetup, AMultiplayerRacePlaysTheSessionsPlayersOverItsSockets) {
    LogCapture log;
    g_Variables.Set(u"MPLapCount", u"2");
    // Has to come before the sessions are used: it supplies the career's player and car, which the
    // host later sees as the guest's Runner.
    InstallSessionCareer();
    qzRacingTVL host;
    host.ownEntry.port = 0;  // the system picks the port
    host.ownEntry.address = u"127.0.0.1";
    host.lanPort = 0;  // announcements go nowhere...
    ASSERT_TRUE(host.Host(false));
    host.socketServer->SetBroadcastAddress(0x7F000001u);  // ...and never leave this machine
    qzRacingTVL guest;
    // The port was chosen by the system, so the guest has to ask the host's server socket for the
    // real one.
    ASSERT_TRUE(guest.Connect(u"127.0.0.1", host.socketServer->ListenPort()));
    // Everything runs in one thread, so both sides have to be updated in turn; one alone would
    // wait for answers the other never sends.
    auto pumpSessions = [&] {
        host.Update(0.05f);
        guest.Update(0.05f);
    };
    // Three things arrive at different times: the guest's connection id, the full player list at
    // the guest, and the guest's car at the host. The checks and starts below need all of them.
    ASSERT_TRUE(PumpUntil(pumpSessions, [&] {
        return guest.connectionId != 0 && guest.gameRecord.playerCount == 2 &&
               host.gameRecord.players[1].carName.View() == u"Runner";
    }));
    const int32_t hostPlayer = host.gameRecord.players[0].playerId;
    const int32_t guestPlayer = guest.connectionId;
    EXPECT_EQ(guest.gameRecord.players[1].playerId, guestPlayer);

    // Both machines start the game's race: every player of the game record in a human slot owned
    // by its connection, the game's lap count, over the session's own sockets.
    auto hostRoot = std::make_unique<qzGameRoot>(nullptr, nullptr);
    // On the heap, so that both games can be destroyed before the sessions, which then take their
    // sockets back.
    auto guestRoot = std::make_unique<qzGameRoot>(nullptr, nullptr);
    qzGameRoot& hostGame = *hostRoot;
    qzGameRoot& guestGame = *guestRoot;
    career_->multiplayerRaces.push_back(EntryFor(demo_));
    // The lap argument -1 gives no count, so the 2 comes from MPLapCount. The session is passed in
    // because two exist here and each game must use its own.
    StartCareerRaceIn(hostGame, career_->multiplayerRaces[0], kRaceKindMultiplayer, -1, &host);
    StartCareerRaceIn(guestGame, career_->multiplayerRaces[0], kRaceKindMultiplayer, -1, &guest);
    for (qzGameRoot* game : {&hostGame, &guestGame}) {
        ASSERT_EQ(game->players.size(), 2u);
        EXPECT_EQ(game->hudPrefix.View(), u"HUD\\MP_");
        EXPECT_EQ(game->lapOverride, 2);
        // remoteId is the id of the connection that owns the slot. Both machines must agree on it
        // and on the order of the slots.
        EXPECT_EQ(game->players[0].remoteId, hostPlayer);
        EXPECT_EQ(game->players[1].remoteId, guestPlayer);
        EXPECT_EQ(game->players[1].name.View(), u"Tavi");
        EXPECT_EQ(game->players[1].slotNumber, 1);
        EXPECT_EQ(game->players[1].aiFlag, 0);
        EXPECT_EQ(game->players[1].carName.View(), u"Runner");
        // Twice the health, and the car's ammunition.
        const qzCarSetup setup = game->players[1].CarSetup();
        EXPECT_FLOAT_EQ(setup.condition, 2.0f);
        EXPECT_FLOAT_EQ(setup.maxHealthFactor, 2.0f);
        EXPECT_EQ(setup.maxAmmo[0], 200);
        EXPECT_NE(game->NetworkClient(), nullptr);
    }
    EXPECT_EQ(log.Count(u"StartCareerRace: a multiplayer race needs a multiplayer game: host or "
                        u"join one first"),
              0u);
    // Only the host runs a server, but each side has a client, so the host takes part in its own
    // game through a connection like the guest's.
    ASSERT_NE(hostGame.NetworkServer(), nullptr);
    EXPECT_EQ(guestGame.NetworkServer(), nullptr);
    // The sockets now deliver to the games' entity managers and no longer to the sessions, so
    // incoming messages reach the cars.
    EXPECT_EQ(host.socketServer->Node(), hostGame.GetEntityManager());
    EXPECT_EQ(guest.socketClient->Node(), guestGame.GetEntityManager());
    EXPECT_TRUE(host.socketServer->IsBroadcasting());  // the host announces its game again

    // The same car under the same id on both machines: the host sends its state to the other
    // connection, the guest's input goes to the host.
    auto* hostCar = new qzCarStateProbe;
    auto* guestCar = new qzCarStateProbe;
    // Messages name their target by id, so both probes need the same one for a state sent by the
    // host to reach the guest's copy of the car.
    const int32_t carId = 0x20010;
    hostGame.GetEntityManager()->AddEntityWithId(hostCar, carId);
    guestGame.GetEntityManager()->AddEntityWithId(guestCar, carId);
    // One pass runs a frame of the host with its server tick, then a frame of the guest, which
    // reads its socket last. What the host sent in this pass can then be received in the same
    // pass.
    auto pumpGames = [&] {
        hostGame.NetworkUpdate(0.01f, 0);
        hostGame.NetworkServer()->BeginTick();
        hostGame.NetworkServer()->EndTick();
        guestGame.NetworkUpdate(0.01f, 1);
        guestGame.NetworkClient()->Receive();
    };
    qzCarData state;
    state.position[0] = 12.5f;
    state.health = 200;
    qzGameNetHost* sender = hostGame.GetServerManager();
    const std::vector<int32_t> connections = sender->ConnectionIds();
    // Two connections, because the host's own client counts as one. The loop leaves it out and
    // sends the state to the guest alone.
    ASSERT_EQ(connections.size(), 2u);
    for (int32_t connection : connections) {
        if (connection != hostPlayer) {
            sender->SendUnreliable(carId, qzMessages::qzCarDataMessage.Id(), &state, sizeof(state),
                                   connection);
        }
    }
    // The state was sent once, before this call; the pumping only delivers it. The ASSERT protects
    // the access to states[0] below.
    ASSERT_TRUE(PumpUntil(pumpGames, [&] { return !guestCar->states.empty(); }));
    EXPECT_FLOAT_EQ(guestCar->states[0].position[0], 12.5f);
    EXPECT_EQ(guestCar->states[0].health, 200);
    EXPECT_TRUE(hostCar->states.empty());  // the host's own client keeps no copies of cars

    qzCarInput input;
    input.SetThrottle(1.0f);
    // Sent to the host under the car's id, where the probe with the same id receives it.
    ASSERT_TRUE(guestGame.NetworkClient()->SendToHost(carId, qzMessages::qzCarInputMessage.Id(),
                                                      &input, sizeof(input)));
    ASSERT_TRUE(PumpUntil(pumpGames, [&] { return !hostCar->inputs.empty(); }));
    EXPECT_FLOAT_EQ(hostCar->inputs[0].GetThrottle(), 1.0f);

    // The race over, the session has its sockets back: the players are still in the game.
    hostRoot.reset();
    guestRoot.reset();
    pumpSessions();  // a frame of the sessions binds their nodes again
    // Chat belongs to the session, not to the race. Its arrival at the host shows that the sockets
    // deliver to the sessions again and that the connection outlived both games.
    guest.SendChat(u"again?");
    ASSERT_TRUE(PumpUntil(pumpSessions, [&] { return !host.chatLines.empty(); }));
    EXPECT_EQ(host.chatLines[0].View(), u"Tavi: again?");
    EXPECT_EQ(host.gameRecord.playerCount, 2);
    // Removes the link to the career, which the fixture frees in TearDown, so that a later test
    // does not find it still installed.
    SetSessionCareer(nullptr);
}
