// The race finish object: laps and finishing, the end test, places and catch-up, the results,
// the menu answers, and the race time text.
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "mission/core/mission_creator.h"
#include "mission/core/mission_factory.h"
#include "mission/core/trigger_payloads.h"
#include "race/rules/finish.h"
#include "race/rules/game_mode.h"
#include "race/rules/race_time.h"
#include "race/session/game_root.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "world/load/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;

// The narrow buffer belongs to the temporary that NewNarrow returns, so it is copied into the
// std::string before that temporary ends with the statement.
std::string Narrow(const qzSharedString& text) {
    return std::string(text.NewNarrow().get());
}

// Stands for the racing cars, as a spawner does.
class Spawner : public qzTrigger {
    // The macro ties the message to its handler. The tests never call OnGetTargets themselves; the
    // query reaches it as a message.
    QZ_CLASS_NAMED(Spawner, qzTrigger, "qzTestRaceSpawner",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTargets))
public:
    void OnGetTargets(qzGetTriggerTarget* query) {
        // Appends instead of assigning, so ids already put in the query by another source stay
        // there.
        query->ids.insert(query->ids.end(), ids.begin(), ids.end());
    }
    Ids ids;
};

// Counts the pulses it receives.
class Counter : public qzTrigger {
    QZ_CLASS_NAMED(Counter, qzTrigger, "qzTestRaceCounter",
                   QZ_ON(qzMessages::qzTriggerMessage, OnPulse))
public:
    void OnPulse(int32_t* sender) { senders.push_back(*sender); }
    // One entry per pulse, in order of arrival and with duplicates kept, so a test can check both
    // who pulsed and how often.
    Ids senders;
};

// A computer driver that keeps what the race rules tell it.
class CatchUpDriver : public qzEntity {
    QZ_CLASS_NAMED(CatchUpDriver, qzEntity, "qzTestCatchUpDriver",
                   QZ_ON(qzMessages::qzRaceCatchUp, OnCatchUp))
public:
    // Copies the whole record, because the pointer leads to the sender's own data. A later message
    // overwrites the earlier one.
    void OnCatchUp(qzRaceCatchUpRecord* record) { last = *record; }
    qzRaceCatchUpRecord last;
};

// Builds the smallest race the finish object can run: a level and root without a real game, a
// spawner that names the racing cars, a counter as lap list, and a three-lap finish. A test adds
// its cars, calls Reset to build the racer table, then drives the race by hand with Frame for time
// and Cross for laps. Objects handed to the entity manager are not deleted here.
class RaceRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        level.gameContext = &root;
        manager = root.GetEntityManager();
        level.entityManager = manager;
        root.finishWaitTime = 30.0f;
        // The spawner and the counter join the manager before the finish is set up, because the
        // finish refers to them by entity id.
        spawner = new Spawner;
        manager->AddEntity(spawner);
        laps = new Counter;
        manager->AddEntity(laps);
        finish = new qzFinish;
        finish->SetOwner(&level);
        finish->lapCount = 3;
        finish->racerSources = {spawner->GetEntityId()};
        finish->lapList = {laps->GetEntityId()};
        manager->AddEntity(finish);
    }

    // Call this before Reset, which gathers the racers from the spawner's ids. The order of the
    // calls becomes the order of the racer table, so the first car added is racers[0].
    qzCar* AddCar(bool human) {
        auto* car = new qzCar;
        car->computerDriven = !human;
        car->maxHealth = 100.0f;
        car->health = 100.0f;
        manager->AddEntity(car);
        spawner->ids.push_back(car->GetEntityId());
        return car;
    }
    // Starts a race: the racer table is filled and the clock set to -3, three seconds before the
    // start. The message needs a payload pointer, but the byte carries nothing.
    void Reset() {
        uint8_t unused = 0;
        SendMessageTo(finish, qzMessages::qzTriggerReset, &unused);
    }
    // A lap is an ordinary trigger pulse whose sender id is the car's. The lap time comes from the
    // race clock at that moment, so call Frame first to set the time.
    void Cross(qzCar* car) {
        int32_t id = car->GetEntityId();
        SendMessageTo(finish, qzMessages::qzTriggerMessage, &id);
    }
    // Sends the whole step as one update. After a reset, Frame(13) therefore takes the clock from
    // -3 straight to 10.
    void Frame(float dt) { SendMessageTo(finish, qzMessages::qzUpdate, &dt); }

    // Declared before the level, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the root outlives the level.
    qzGameRoot root{nullptr, nullptr};
    qzLevelMLP level;
    qzEntityManager* manager = nullptr;
    Spawner* spawner = nullptr;
    Counter* laps = nullptr;
    qzFinish* finish = nullptr;
};

TEST(RaceTime, FormatsMinutesAndSecondsWithinClamps) {
    struct Case {
        float seconds;
        bool whole;
        const char* text;
    };
    // Negative times and NaN give zero. With the whole flag the fraction is cut, not rounded:
    // 125.5 s is 2 minutes and 5.5 s, shown as 2:05.00. Huge and infinite times stop at 2147483520
    // minutes, the largest float below 2^31, so the minutes still fit a 32-bit integer.
    const Case cases[] = {
        {0.0f, true, "0:00.00"},
        {-5.0f, true, "0:00.00"},
        {std::numeric_limits<float>::quiet_NaN(), false, "0:00.00"},
        {125.5f, true, "2:05.00"},
        {65.37f, true, "1:05.00"},
        {65.37f, false, "1:05.37"},
        {3599.99f, false, "59:59.99"},
        {1e30f, true, "2147483520:00.00"},
        {std::numeric_limits<float>::infinity(), true, "2147483520:00.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(FormatRaceTime(c.seconds, kRaceTimeFormat, c.whole)), c.text) << c.seconds;
    }
}

TEST(RaceCatchUp, BoostByPlaceAndRacerCount) {
    struct Case {
        int32_t place;
        int32_t racers;
        float rate;
    };
    // The rates depend on the size of the field: second place (1) gets 0.1 among 2 or 4 racers but
    // 0.05 among 5. The leader, a negative place and a place outside the field (4 of 4) get
    // nothing, and the rate stays at 1 from place 7 on, as 12 of 32 shows.
    const Case cases[] = {
        {0, 4, 0.0f},  {1, 4, 0.1f},  {2, 4, 0.3f}, {3, 4, 0.5f},   {4, 4, 0.0f},
        {-1, 8, 0.0f}, {1, 5, 0.05f}, {2, 5, 0.1f}, {3, 5, 0.2f},   {4, 8, 0.4f},
        {5, 8, 0.6f},  {6, 8, 0.8f},  {7, 8, 1.0f}, {12, 32, 1.0f}, {1, 2, 0.1f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(CatchUpBoostRate(c.place, c.racers), c.rate)
            << c.place << " of " << c.racers;
    }
}

TEST_F(RaceRulesTest, LapsFireTheLapListAndTheLastLapFinishesTheCar) {
    qzCar* car = AddCar(true);
    AddCar(false);
    Reset();
    ASSERT_EQ(finish->racers.size(), 2u);
    EXPECT_EQ(finish->racers[0].human, 1);
    EXPECT_EQ(finish->racers[1].human, 0);
    EXPECT_FLOAT_EQ(finish->raceClock, -3.0f);

    // Gives the car a pending checkpoint, so that the empty list expected after the finish shows
    // that finishing cleared it.
    int32_t checkpoint = 99;
    SendMessageTo(car, qzMessages::qzAddCheckpoint, &checkpoint);
    Frame(13.0f);
    Cross(car);  // at 10 s
    Frame(12.0f);
    Cross(car);  // at 22 s
    // The first two crossings each pulse the lap list with the car as sender. The third ends the
    // race for this car and adds no pulse, so the count is still 2 below.
    EXPECT_EQ(laps->senders, (Ids{car->GetEntityId(), car->GetEntityId()}));
    Frame(11.0f);
    Cross(car);  // at 33 s: the third lap finishes
    EXPECT_EQ(laps->senders.size(), 2u);
    const qzRacerState& racer = finish->racers[0];
    EXPECT_EQ(racer.finished, 1);
    // Places count from 0, so this is the winner.
    EXPECT_EQ(racer.place, 0);
    EXPECT_EQ(finish->finishedCount, 1);
    EXPECT_EQ(finish->humansFinished, 1);
    EXPECT_FALSE(car->acceptsInput);
    EXPECT_FLOAT_EQ(car->brake, 1.0f);
    EXPECT_TRUE(car->Checkpoints().empty());
    // The crossings at 10, 22 and 33 s make laps of 10, 12 and 11 s. The best is the first, and
    // the current lap time stays at the last lap's 11 s.
    EXPECT_FLOAT_EQ(finish->GetBestLap(0), 10.0f);
    EXPECT_FLOAT_EQ(finish->GetRaceTime(0), 33.0f);
    EXPECT_FLOAT_EQ(finish->GetCurrentLapTime(0), 11.0f);
    EXPECT_EQ(Narrow(finish->GetGapText(0, kRaceTimeFormat, true)), "0:00.00");
}

TEST_F(RaceRulesTest, AFinishMessageForACarNotInTheRaceIsIgnored) {
    AddCar(true);
    Reset();
    auto* stranger = new qzCar;
    manager->AddEntity(stranger);
    // This car exists in the manager but was never given to the spawner, so the reset did not put
    // it in the racer table.
    qzFinishMessageRecord record{stranger->GetEntityId(), 5.0f, 1.0f};
    SendMessageTo(finish, qzMessages::qzFinishMessage, &record);
    // The second case is an id that no entity was given here, so the lookup has to cope with a
    // missing object as well as with a car outside the race.
    record.carId = 123456;
    SendMessageTo(finish, qzMessages::qzFinishMessage, &record);
    EXPECT_EQ(finish->finishedCount, 0);
    EXPECT_TRUE(finish->racers[0].stamps.empty());
    EXPECT_TRUE(laps->senders.empty());
    EXPECT_TRUE(stranger->acceptsInput);
}

TEST_F(RaceRulesTest, WithOneLapTheFirstPulseFinishesWithoutAFinalLapMessage) {
    finish->lapCount = 1;
    qzCar* car = AddCar(true);
    level.players.push_back({nullptr, car->GetEntityId()});
    Reset();
    Frame(5.0f);
    Cross(car);
    EXPECT_EQ(finish->racers[0].finished, 1);
    EXPECT_NE(Narrow(finish->messageText[0]), "FinalLap");
    // The only lap is also the last one, and the last lap does not pulse the lap list.
    EXPECT_TRUE(laps->senders.empty());
}

TEST_F(RaceRulesTest, TheEndTestFollowsPlayersRacersAndTheWaitTime) {
    // No racer: over on the first running frame.
    Reset();
    Frame(0.01f);
    EXPECT_EQ(finish->resultsDone, 1);
    EXPECT_EQ(finish->running, 0);

    // One player: the race waits for the others or for the finish wait time.
    finish->resultsDone = 0;
    finish->lapCount = 1;
    qzCar* human = AddCar(true);
    AddCar(false);
    level.players.push_back({nullptr, human->GetEntityId()});
    root.finishWaitTime = 2.0f;
    Reset();
    // The clock goes from -3 to 1, so the crossing that follows happens after the start.
    Frame(4.0f);
    Cross(human);
    // One second of the two-second wait has passed and the computer car is still racing, so the
    // race goes on. The next frame brings the wait to exactly 2 s, which is enough to end it.
    Frame(1.0f);
    EXPECT_EQ(finish->running, 1);
    Frame(1.0f);
    EXPECT_EQ(finish->running, 0);
    EXPECT_EQ(finish->resultsDone, 1);
}

TEST_F(RaceRulesTest, TwoPlayersEndTheRaceWhenBothHaveFinished) {
    finish->lapCount = 1;
    qzCar* first = AddCar(true);
    qzCar* second = AddCar(true);
    AddCar(false);
    level.players.push_back({nullptr, first->GetEntityId()});
    level.players.push_back({nullptr, second->GetEntityId()});
    Reset();
    Frame(4.0f);
    Cross(first);
    Frame(0.5f);
    EXPECT_EQ(finish->running, 1);
    Cross(second);
    // Half a second after the second player's finish the race is over, although the computer car
    // has not finished and the 30-second wait has hardly begun.
    Frame(0.5f);
    EXPECT_EQ(finish->running, 0);
    EXPECT_EQ(finish->racers[1].place, 1);
}

TEST_F(RaceRulesTest, ResultsRankTheUnfinishedAndHaltEveryCar) {
    finish->lapCount = 1;
    qzCar* winner = AddCar(false);
    qzCar* behind = AddCar(false);
    qzCar* ahead = AddCar(false);
    qzCar* gone = AddCar(false);
    qzCar* idle = AddCar(false);  // never received input: unranked
    Reset();
    // Received input is what makes an unfinished car eligible for a place. The idle car is left
    // without it and ends with place -1.
    behind->inputReceived = true;
    behind->passedCheckpoints = 1;
    behind->steering = -0.3f;
    ahead->inputReceived = true;
    ahead->passedCheckpoints = 4;
    // The clock now stands at 2 s. That is the winner's finish time and also the time the
    // unfinished cars are given in the results.
    Frame(5.0f);
    Cross(winner);
    manager->DestroyEntityById(gone->GetEntityId(), 1);
    // Destroying alone leaves the deletion pending. The flush completes it, so the results meet a
    // racer whose car no longer exists.
    manager->FlushDeletes();
    // A force byte of 1 asks for the results at once, though cars are still racing and the wait
    // has not run out.
    uint8_t force = 1;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    const qzRaceResults& results = LastRaceResults();
    // The entries keep the racer table's order and are not sorted by place. The car that is gone
    // still has its entry, so the indices match the order of the AddCar calls.
    ASSERT_EQ(results.entries.size(), 5u);
    EXPECT_EQ(results.anyFinished, 1);
    EXPECT_EQ(results.entries[0].place, 0);
    EXPECT_EQ(Narrow(results.entries[0].time), "0:02.00");
    EXPECT_EQ(results.entries[2].place, 1);  // more checkpoints first
    EXPECT_EQ(results.entries[1].place, 2);
    EXPECT_EQ(results.entries[3].place, -1);  // its car is gone
    EXPECT_EQ(Narrow(results.entries[3].time), "0:00.00");
    EXPECT_EQ(results.entries[4].place, -1);
    EXPECT_EQ(Narrow(results.entries[1].time), "0:02.00");  // the race clock
    EXPECT_FALSE(behind->acceptsInput);
    EXPECT_FLOAT_EQ(behind->handbrake, 1.0f);
    // Halting a car turns its wheels to full lock on the side they already point to: -0.3 becomes
    // -1, while the other car, whose steering this test leaves alone, goes to 1.
    EXPECT_FLOAT_EQ(behind->steering, -1.0f);
    EXPECT_FLOAT_EQ(ahead->steering, 1.0f);
    EXPECT_FALSE(idle->acceptsInput);
    // No local human races: the loss list continues.
    EXPECT_EQ(ContinuationTargets(), finish->lossList);

    // A second call without the force byte changes nothing; with it, the results come again.
    force = 0;
    // Emptied so that a rebuilt list can be told from one left as it was.
    finish->results.entries.clear();
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    EXPECT_TRUE(finish->results.entries.empty());
    force = 1;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    EXPECT_EQ(finish->results.entries.size(), 5u);
}

TEST_F(RaceRulesTest, AHumanStillRacingKeepsTheRaceGoingUntilTheWaitRunsOut) {
    AddCar(true);
    Reset();
    uint8_t force = 0;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    EXPECT_EQ(finish->resultsDone, 0);
    // Puts the timer exactly on the limit, which already counts as run out. The same message
    // without force now ends the race, though the human has not finished.
    finish->finishTimer = finish->finishWaitTime;
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
    EXPECT_EQ(finish->resultsDone, 1);
}

TEST_F(RaceRulesTest, AWinningHumanContinuesWithTheWinList) {
    finish->lapCount = 1;
    // The finish's own targets serve as the win list. The two lists hold different ids, so the
    // result shows which one was chosen.
    finish->Targets() = {laps->GetEntityId()};
    finish->lossList = {spawner->GetEntityId()};
    qzCar* human = AddCar(true);
    level.players.push_back({nullptr, human->GetEntityId()});
    Reset();
    Frame(4.0f);
    Cross(human);
    Frame(0.1f);  // every racer has finished
    EXPECT_EQ(finish->resultsDone, 1);
    EXPECT_EQ(ContinuationTargets(), (Ids{laps->GetEntityId()}));
}

TEST_F(RaceRulesTest, PlacesFollowProgressWithTheTableOrderOnATie) {
    for (int i = 0; i < 4; ++i) {
        AddCar(false);
    }
    Reset();
    struct Progress {
        int32_t checkpoints;
        float distance;
    };
    // Checkpoints count before distance: racer 1 leads with 3 although it is 80 from its next one.
    // Racers 0 and 2 are equal and keep their table order. Racer 3 has the huge distance of a car
    // with no checkpoint ahead.
    const Progress progress[] = {{2, 50.0f}, {3, 80.0f}, {2, 50.0f}, {0, 100000000000.0f}};
    for (size_t i = 0; i < 4; ++i) {
        finish->racers[i].checkpointsPassed = progress[i].checkpoints;
        finish->racers[i].distance = progress[i].distance;
        // Start from no place, so each place read below was given by AssignPlaces.
        finish->racers[i].place = -1;
    }
    finish->CarOf(finish->racers[2])->health = 0.0f;
    finish->CarOf(finish->racers[0])->health = -5.0f;
    finish->AssignPlaces();
    EXPECT_EQ(finish->racers[1].place, 0);
    EXPECT_EQ(finish->racers[0].place, 1);
    EXPECT_EQ(finish->racers[2].place, 2);
    EXPECT_EQ(finish->racers[3].place, -1);  // no checkpoint and none pending: never chosen
    // The car in place 1 of four gets 0.75 with its health at -5, while the car whose health is
    // exactly 0 gets 0.
    EXPECT_FLOAT_EQ(finish->CarOf(finish->racers[0])->raceRankFactor, 0.75f);
    EXPECT_FLOAT_EQ(finish->CarOf(finish->racers[2])->raceRankFactor, 0.0f);
    EXPECT_EQ(finish->FindLeader(), 1);
    EXPECT_EQ(finish->FindRacerByPlace(2), 2);
    // A miss returns the place that was asked for, not -1, so the result alone does not tell a
    // caller whether a racer was found.
    EXPECT_EQ(finish->FindRacerByPlace(3), 3);  // nobody: the place itself
}

TEST_F(RaceRulesTest, BoostCatchUpWaitsForTheStartAndFavoursComputerCars) {
    qzCar* cars[4];
    for (int i = 0; i < 4; ++i) {
        cars[i] = AddCar(i == 3);
    }
    Reset();
    for (int i = 0; i < 4; ++i) {
        // Places are set directly, since the boost share depends on place, clock and driver, not
        // on how the place was reached.
        finish->racers[static_cast<size_t>(i)].place = i;
        cars[i]->GetBoost()->fuel = 0.0f;
    }
    // Two seconds into the race is still too early, so even the car in last place gets no fuel.
    finish->raceClock = 2.0f;
    finish->GiveBoostCatchUp(6.0f);
    EXPECT_FLOAT_EQ(cars[3]->GetBoost()->fuel, 0.0f);
    finish->raceClock = 10.0f;
    finish->GiveBoostCatchUp(6.0f);
    EXPECT_FLOAT_EQ(cars[0]->GetBoost()->fuel, 0.0f);  // the leader
    // Place 2 of four has the rate 0.3, and a computer car gets ten times the human share: 0.3 x
    // 10 x 0.1 = 0.3. The human in last place has the higher rate of 0.5 but receives just 0.05.
    EXPECT_NEAR(cars[2]->GetBoost()->fuel, 0.3f * 10.0f * 0.1f, 1e-6f);
    EXPECT_NEAR(cars[3]->GetBoost()->fuel, 0.5f * 0.1f, 1e-6f);  // a human in fourth
}

TEST_F(RaceRulesTest, ComputerDriversGetTheirCatchUpValues) {
    g_Variables.Set(u"AITargetInterpolation", u"5");
    g_Variables.Set(u"AIDelayTrigger", u"1.5");
    qzCar* human = AddCar(true);
    qzCar* computer = AddCar(false);
    computer->raceParameters[1] = 0.9f;  // near
    computer->raceParameters[2] = 0.8f;  // ahead
    computer->raceParameters[3] = 1.2f;  // far
    computer->raceParameters[4] = 0.5f;  // ahead level
    auto* driver = new CatchUpDriver;
    // The car names its driver by id, which is how the catch-up record finds its way to the
    // recording driver.
    computer->driverId = manager->AddEntity(driver);
    level.players.push_back({nullptr, human->GetEntityId()});
    Reset();
    finish->aiLookAhead = 2.5f;

    // During the count-down and the first three seconds: speed factor 1.
    finish->racers[0].place = 1;
    finish->racers[1].place = 0;
    finish->UpdateCatchUp(0.1f);
    EXPECT_FLOAT_EQ(driver->last.speedFactor, 1.0f);

    // The human passes it: the overtaken flag and the look-ahead time.
    finish->raceClock = 10.0f;
    finish->racers[0].place = 0;
    finish->racers[1].place = 1;
    finish->racers[1].catchUpGap = 3.0f;
    finish->UpdateCatchUp(0.1f);
    EXPECT_FLOAT_EQ(driver->last.overtakenByHuman, 1.0f);
    EXPECT_FLOAT_EQ(driver->last.lookAhead, 2.5f);
    EXPECT_EQ(driver->last.place, 1);
    // Behind the best human and far back: towards the far factor at half the way.
    EXPECT_NEAR(driver->last.speedFactor, 1.0f + (1.2f - 1.0f) * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(driver->last.level, 1.0f);
}

TEST_F(RaceRulesTest, MenuAnswersFadeTheMessagesAndCountDownTheWait) {
    qzMenuColorMsg color;
    color.parameters.Set(u"PlayerIndex", u"1");
    // Index 1 is used as it stands, matching the PlayerIndex parameter "1" with no shift between
    // them.
    finish->messageAlpha[1] = 0.75f;
    SendMessageTo(finish, qzMessages::qzMenuColor, &color);
    EXPECT_FLOAT_EQ(color.colour.a, 1.0f);
    finish->messageAlpha[1] = 0.3f;
    SendMessageTo(finish, qzMessages::qzMenuColor, &color);
    // Both answers fit the stored alpha divided by 0.75: 0.75 shows as 1 and 0.3 as 0.4. A message
    // therefore stays opaque for the first quarter of its fade.
    EXPECT_NEAR(color.colour.a, 0.4f, 1e-6f);

    qzRaceMessageRecord record;
    record.playerIndex = 1;
    record.text = u"Checkpoint";
    SendMessageTo(finish, qzMessages::qzRaceMessage, &record);
    qzMenuTextMsg text;
    text.parameters.Set(u"PlayerIndex", u"1");
    SendMessageTo(finish, qzMessages::qzMenuText, &text);
    EXPECT_EQ(Narrow(text.text), "Checkpoint");

    finish->finishWaitTime = 30.0f;
    finish->finishTimer = 12.5f;
    qzMenuTextMsg wait;
    wait.parameters.Set(u"FinishTime", u"1");
    // Here the text key is the number format itself. The answer is the wait still left: 30 - 12.5
    // = 17.5.
    wait.textKey = u"%.1f";
    SendMessageTo(finish, qzMessages::qzMenuText, &wait);
    EXPECT_EQ(Narrow(wait.text), "17.5");

    // The message fades by a third a second.
    finish->messageAlpha[1] = 1.0f;
    // No reset was sent in this test, so the message fades without a race having been started. In
    // 1.5 s it loses half its alpha.
    Frame(1.5f);
    EXPECT_NEAR(finish->messageAlpha[1], 0.5f, 1e-6f);
}

TEST_F(RaceRulesTest, GapsComeFromTheLeadersTrail) {
    AddCar(false);
    AddCar(false);
    Reset();
    qzRacerState& leader = finish->racers[0];
    qzRacerState& chaser = finish->racers[1];
    // The places must be set before the trail is recorded, because the trail follows whoever holds
    // place 0.
    leader.place = 0;
    chaser.place = 1;
    const float times[] = {1.0f, 2.0f, 3.0f};
    const float distances[] = {300.0f, 200.0f, 100.0f};
    for (int i = 0; i < 3; ++i) {
        finish->raceClock = times[i];
        leader.checkpointsPassed = 1;
        // The distance is what remains to the next checkpoint, so it falls as the leader moves on.
        leader.distance = distances[i];
        finish->UpdateLeaderTrail();
    }
    ASSERT_EQ(finish->leaderTrail.size(), 3u);
    chaser.checkpointsPassed = 1;
    chaser.distance = 210.0f;
    finish->UpdateGaps();
    // The chaser at 210 has not yet reached the leader's 200, recorded at 2 s, so the gap is 3 - 2
    // = 1. The recorded point is used as it is; a value interpolated between the points at 300 and
    // 200 would give 1.1.
    EXPECT_FLOAT_EQ(chaser.gapTime, 1.0f);  // where the leader was a second ago
    // The leader has nobody ahead to measure against, and its gap time equals the race clock of 3
    // s.
    EXPECT_FLOAT_EQ(leader.gapTime, 3.0f);
    EXPECT_EQ(Narrow(finish->GetGapText(1, u"%d:%05.2f", false)), "+0:01.00");
}

TEST_F(RaceRulesTest, TheRecordKeepsItsLists) {
    finish->lapCount = 5;
    finish->trackDirection = -1;
    finish->aiLookAhead = 2.0f;
    finish->lossList = {laps->GetEntityId()};
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    qzMemoryOutputStream out;
    // Just the finish is named as a root. The spawner and the counter are reached through the ids
    // in its lists.
    ASSERT_TRUE(writer.WriteDumpTo(out, {finish->GetEntityId()}));
    RegisterRaceRules();
    qzSerializeLoad reader;
    AddMissionObjectCreators(reader);
    // The two test classes are not mission objects of the game, so the reader needs creators for
    // them before it can rebuild what the finish refers to.
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Spawner>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Counter>>());
    // Reading into a second root keeps the copy apart from the original, which still lives in the
    // first manager.
    qzGameRoot other(nullptr, nullptr);
    reader.SetEntityManager(other.GetEntityManager());
    const std::vector<uint8_t> bytes = out.TakeBytes();
    qzMemoryInputStream in(bytes, u"Finish.qzScript");
    std::vector<int32_t> roots;
    ASSERT_TRUE(reader.ReadDumpFrom(in, roots, true));
    ASSERT_EQ(roots.size(), 1u);
    auto* copy = dynamic_cast<qzFinish*>(other.GetEntityManager()->GetEntity(roots[0]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lapCount, 5);
    EXPECT_EQ(copy->trackDirection, -1);
    EXPECT_FLOAT_EQ(copy->aiLookAhead, 2.0f);
    // The sizes are compared and not the ids, since objects read into another manager need not
    // keep their ids.
    EXPECT_EQ(copy->lossList.size(), 1u);
    EXPECT_EQ(copy->racerSources.size(), 1u);
}

TEST(WorldMarkers, FoundByPrefixWithoutRegardToCase) {
    std::vector<qzWorldMarker> markers(3);
    markers[0].name = u"START";
    markers[0].position = {0.0f, 0.0f, 10.0f};
    markers[0].vector = {0.0f, 0.0f, 30.0f};
    markers[1].name = u"Parked_Red";
    markers[1].position = {5.0f, 0.0f, 0.0f};
    markers[1].vector = {1.0f, 0.0f, 0.0f};
    markers[2].name = u"PARKED";
    qzSharedString rest;
    qzVector3 at;
    qzVector3 second;
    qzVector3 direction;
    // The result is the index after the match, ready to be passed as the next start: the match at
    // index 1 gives 2, and going on from there finds index 2 and gives 3. No match gives -1.
    EXPECT_EQ(FindWorldMarkerIn(markers, u"parked", rest, at, second, direction, 0), 2);
    EXPECT_EQ(Narrow(rest), "_Red");
    EXPECT_EQ(at, (qzVector3{5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(direction, (qzVector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(FindWorldMarkerIn(markers, u"parked", rest, at, second, direction, 2), 3);
    EXPECT_EQ(Narrow(rest), "");  // the whole name is the prefix
    EXPECT_EQ(FindWorldMarkerIn(markers, u"parked", rest, at, second, direction, 3), -1);
    EXPECT_EQ(Narrow(rest), "");  // left as it was

    // A search from the beginning that finds nothing still fills the outputs: the prefix as the
    // rest, the zero position and +z as direction. The continued search above left the rest
    // untouched.
    EXPECT_EQ(FindWorldMarkerIn(markers, u"GRID", rest, at, second, direction, 0), -1);
    EXPECT_EQ(Narrow(rest), "GRID");
    EXPECT_EQ(at, kZeroVector3);
    EXPECT_EQ(direction, (qzVector3{0.0f, 0.0f, 1.0f}));
}

}  // namespace
