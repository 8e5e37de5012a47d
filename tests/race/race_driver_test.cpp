// Computer cars with race drivers on the demo track, headless: they find their way from
// checkpoint to checkpoint round the loop to the finish, stay on the road, catch up when the
// race tells them to, find their way back after being turned round, and wait (saying so once)
// where the road network leads nowhere.
#include "vehicles/drivers/race_driver.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "mission/objects/checkpoint.h"
#include "mission_actions/registration.h"
#include "model/physics/physics_library.h"
#include "platform/text/random.h"
#include "race/rules/finish.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"
#include "tests/race/demo_racers.h"
#include "tools/demo_race_rules.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The race player creation's factors of a player slot (engine power first).
constexpr float kSlotFactors[7] = {1, 1, 1, 1, 1, 5, 1};
constexpr float kRoadHalfWidth = 140.0f;

// How far the position lies from the centre of the road (the nearest link of the network).
float OffCentre(const qzCarNet& net, const qzVector3& position) {
    qzRoadNode* a = nullptr;
    qzRoadNode* b = nullptr;
    const float t = net.FindNearestLink(position, a, b);
    if (a == nullptr || b == nullptr) {
        return 1e9f;
    }
    const qzVector3 foot = a->position + (b->position - a->position) * t;
    const qzVector3 d = position - foot;
    return std::sqrt(d.x * d.x + d.z * d.z);
}

// A race on the demo track: cars on the grid, each with a race driver, the demo race's
// checkpoints and finish.
class DriverRace {
public:
    explicit DriverRace(int32_t laps) : drive(u"Maps\\Demo.QZW") {
        manager = drive.Level().entityManager;
        racers = new DemoRacers;
        manager->AddEntity(racers);
        rules = AddDemoRaceRules(manager, {racers->GetEntityId()}, laps);
        for (int32_t id : rules.checkpoints) {
            auto* checkpoint = static_cast<qzCheckpoint*>(manager->GetEntity(id));
            checkpoint->SetOwner(&drive.Level());
            uint8_t flag = 0;
            SendMessageTo(checkpoint, qzMessages::qzTriggerPreCache, &flag);  // its AI nodes
        }
        finish = static_cast<qzFinish*>(manager->GetEntity(rules.finish));
        finish->SetOwner(&drive.Level());
        static_cast<qzTrigger*>(manager->GetEntity(rules.begin))->SetOwner(&drive.Level());
        // A player watching (with no car of his own): a race of computer cars alone would be
        // over as soon as it began.
        drive.Level().players.push_back({nullptr, 0});
    }

    // A computer car `along` units round the loop, `side` units towards the inside, facing
    // along the road (or against it).
    qzRaceDriver* AddCar(const char16_t* type, float along, float side, bool backwards = false) {
        const TrackPoint point = DemoTrackPoint(along);
        const qzVector3 at = point.position + point.inside * side + qzVector3{0, 20.0f, 0};
        const float heading =
            std::atan2(-point.forward.x, -point.forward.z) + (backwards ? 3.14159265f : 0.0f);
        qzCar* car = drive.AddCar(type, at, QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, heading));
        if (car == nullptr) {
            ADD_FAILURE() << "no demo car";
            return nullptr;
        }
        car->computerDriven = true;
        std::copy(std::begin(kSlotFactors), std::end(kSlotFactors), car->raceParameters);
        racers->ids.push_back(car->GetEntityId());
        cars.push_back(car);
        auto* driver = new qzRaceDriver(&drive.Level());
        driver->carId = car->GetEntityId();
        EXPECT_TRUE(driver->Start(drive.Level().roadNetworks[1], 0));
        drivers.push_back(driver);
        return driver;
    }

    // The grid of the demo race: two by two behind the start line.
    void AddGrid(int32_t count) {
        const float length = DemoTrackLength();
        for (int32_t i = 0; i < count; ++i) {
            AddCar(i % 2 == 0 ? u"Runner" : u"Hauler",
                   length - 200.0f - 240.0f * static_cast<float>(i / 2),
                   (i % 2 == 0 ? -1.0f : 1.0f) * 60.0f);
        }
    }

    void Begin() {
        int32_t sender = racers->GetEntityId();
        SendMessageTo(manager->GetEntity(rules.begin), qzMessages::qzTriggerMessage, &sender);
    }

    // Steps until the results are in or `seconds` have passed; the longest time any car spent
    // off the road in one go.
    float Run(float seconds) {
        const qzCarNet& net = *drive.Level().roadNetworks[1];
        std::vector<float> off(cars.size(), 0.0f);
        float longestOff = 0.0f;
        const int32_t steps = static_cast<int32_t>(seconds / drive.StepLength());
        for (int32_t step = 0; step < steps && finish->resultsDone == 0; ++step) {
            drive.Step();
            for (size_t i = 0; i < cars.size(); ++i) {
                const bool onRoad = OffCentre(net, cars[i]->GetPosition()) < kRoadHalfWidth;
                off[i] = onRoad ? 0.0f : off[i] + drive.StepLength();
                longestOff = std::max(longestOff, off[i]);
            }
        }
        return longestOff;
    }

    qzCarTestDrive drive;
    qzEntityManager* manager = nullptr;
    DemoRacers* racers = nullptr;
    qzDemoRaceRules rules;
    qzFinish* finish = nullptr;
    std::vector<qzCar*> cars;
    std::vector<qzRaceDriver*> drivers;
};

class RaceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        RegisterRaceRules();
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        // Checkpoints find their road nodes without a video device too.
        testBuild_ = g_Variables.Get(u"TESTBUILD").Text();
        g_Variables.Set(u"TESTBUILD", u"1", true);
    }
    void TearDown() override {
        g_Variables.Set(u"TESTBUILD", testBuild_, true);
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    struct Result {
        bool over = false;
        float longestOff = 0.0f;
        std::vector<std::string> times;  // in the racers' order
        std::vector<int32_t> places;
    };

    static Result RunRace(int32_t laps, int32_t count, float seconds) {
        DriverRace race(laps);
        race.AddGrid(count);
        race.Begin();
        Result result;
        result.longestOff = race.Run(seconds);
        result.over = race.finish->resultsDone != 0;
        for (qzCar* car : race.cars) {
            const int32_t index = race.finish->FindRacerByCar(car->GetEntityId());
            const qzRacerState& racer = race.finish->racers[static_cast<size_t>(index)];
            result.places.push_back(racer.place);
            std::string time = "-";
            for (const qzRaceResultsEntry& entry : race.finish->results.entries) {
                if (entry.carId == car->GetEntityId()) {
                    time = entry.time.NewNarrow().get();
                }
            }
            result.times.push_back(time);
        }
        return result;
    }

private:
    std::filesystem::path previous_;
    qzSharedString testBuild_;
};

TEST_F(RaceDriverTest, ThreeComputerCarsFinishThreeLapsOnTheRoadTheSameWayEveryRun) {
    const Result first = RunRace(3, 3, 300.0f);
    ASSERT_TRUE(first.over);
    for (size_t i = 0; i < first.times.size(); ++i) {
        EXPECT_NE(first.times[i], "-") << "car " << i << " has no time";
        EXPECT_GE(first.places[i], 0) << i;
    }
    // Off the road no longer than backing out after being stuck allows (6 s slow, 2 s back).
    EXPECT_LT(first.longestOff, 8.0f);

    const Result second = RunRace(3, 3, 300.0f);
    EXPECT_EQ(second.times, first.times);
    EXPECT_EQ(second.places, first.places);
}

// Seconds until the car has passed `count` checkpoints, or `limit` when it has not by then.
float TimeToPass(DriverRace& race, qzCar& car, int32_t count, float limit) {
    const int32_t steps = static_cast<int32_t>(limit / race.drive.StepLength());
    for (int32_t step = 0; step < steps; ++step) {
        if (car.passedCheckpoints >= count) {
            return static_cast<float>(step) * race.drive.StepLength();
        }
        race.drive.Step();
    }
    return limit;
}

TEST_F(RaceDriverTest, ACarTurnedRoundFindsItsWayToTheNextCheckpoint) {
    DriverRace race(1);
    // On the main straight, facing back towards the start line.
    race.AddCar(u"Runner", 600.0f, 0.0f, true);
    race.Begin();
    qzCar& car = *race.cars[0];
    EXPECT_LT(TimeToPass(race, car, 2, 40.0f), 40.0f);
}

TEST_F(RaceDriverTest, ACarTheRaceSpeedsUpGainsOnItsOwnPace) {
    // The race hands a computer car its catch-up factor after three seconds of racing: the
    // same car from the same place reaches its third checkpoint sooner with a larger one.
    float times[2] = {0.0f, 0.0f};
    for (int run = 0; run < 2; ++run) {
        DriverRace race(1);
        race.AddCar(u"Runner", DemoTrackLength() - 200.0f, 0.0f);
        qzCar& car = *race.cars[0];
        car.raceParameters[2] = run == 0 ? 1.0f : 1.5f;  // the factor of a car not behind
        race.Begin();
        times[run] = TimeToPass(race, car, 3, 60.0f);
    }
    EXPECT_LT(times[0], 60.0f);
    EXPECT_LT(times[1], times[0] - 0.3f);
}

// A race behind a player's car, run with a device attached as a game with a window runs it, so
// the rules place the cars, give the cars behind boost fuel and hand the computer drivers the
// catch-up factors of their slots. The player's car starts on pole and is driven by a race
// driver standing in for the player; the computer cars start behind it. The figure: how far,
// in seconds, the car in last place trails the leader once the leader has passed `checkpoints`
// checkpoints, and how long the last computer car on the grid burned boost after the first 20 s
// of the race clock (a full tank lasts at most 18 s of burning, so by then it burns only what the
// rules gave it).
struct CatchUpRun {
    float lastGap = 0.0f;
    float boosting = 0.0f;
};

CatchUpRun RaceBehindAPlayer(const float slotFactors[7], int32_t checkpoints) {
    qz::platform::SeedRand(7);
    StubVideo video;
    g_Engine.Attach(&video, nullptr, nullptr);  // the standings run only with a device
    CatchUpRun run;
    {
        DriverRace race(3);
        race.AddGrid(4);
        race.cars[0]->computerDriven = false;  // the player's car
        for (size_t i = 1; i < race.cars.size(); ++i) {
            std::copy(slotFactors, slotFactors + 7, race.cars[i]->raceParameters);
        }
        race.Begin();
        qzFinish& finish = *race.finish;
        const qzCar& last = *race.cars.back();
        const float step = race.drive.StepLength();
        const int32_t steps = static_cast<int32_t>(240.0f / step);
        for (int32_t n = 0; n < steps && finish.resultsDone == 0; ++n) {
            race.drive.Step();
            const int32_t leader = finish.FindRacerByPlace(0);
            if (leader < 0) {
                continue;
            }
            const qzRacerState& first = finish.racers[static_cast<size_t>(leader)];
            if (finish.raceClock > 20.0f && last.GetBoost()->running) {
                run.boosting += step;
            }
            if (first.checkpointsPassed >= checkpoints) {
                const int32_t lastPlaced =
                    finish.FindRacerByPlace(static_cast<int32_t>(finish.racers.size()) - 1);
                if (lastPlaced >= 0) {
                    run.lastGap = finish.racers[static_cast<size_t>(lastPlaced)].gapTime;
                }
                break;
            }
        }
    }
    g_Engine.Attach(nullptr, nullptr, nullptr);
    return run;
}

TEST_F(RaceDriverTest, WithCatchUpTheLastCarGainsOnTheLeader) {
    // A slot's seven floats: engine power, then the near, ahead and far factors and the ahead
    // level (the speed factor behind the player close to him, ahead of him, far behind him).
    const float off[7] = {1, 1, 1, 1, 1, 5, 1};
    const float on[7] = {1, 1.15f, 1, 1.3f, 1, 5, 1};
    const int32_t checkpoints = 14;
    const CatchUpRun without = RaceBehindAPlayer(off, checkpoints);
    const CatchUpRun with = RaceBehindAPlayer(on, checkpoints);
    std::printf(
        "last car behind the leader: %.2f s without catch-up, %.2f s with it; the last "
        "car on the grid boosted %.2f s and %.2f s on fuel the rules gave it\n",
        without.lastGap, with.lastGap, without.boosting, with.boosting);
    EXPECT_GT(without.lastGap, 0.5f);
    EXPECT_LT(with.lastGap, without.lastGap - 0.5f);
    // The rules' boost fuel goes to the cars behind, and their drivers burn it.
    EXPECT_GT(without.boosting, 5.0f);
    EXPECT_GT(with.boosting, 5.0f);
    // The same seed, the same race.
    const CatchUpRun again = RaceBehindAPlayer(on, checkpoints);
    EXPECT_EQ(again.lastGap, with.lastGap);
}

TEST_F(RaceDriverTest, WithNoWayToItsCheckpointTheCarWaitsOnItsBrakesAndSaysSoOnce) {
    struct Case {
        const char* name;
        bool emptyNetwork;  // else the links round the loop are cut behind the car
        const char16_t* line;
    };
    const Case cases[] = {
        {"empty network", true,
         u"The race driver has no route: the road network has no nodes; its car waits on the "
         u"brakes"},
        {"cut network", false,
         u"The race driver has no route: the road network does not lead to its next "
         u"checkpoint; its car waits on the brakes"},
    };
    for (const Case& c : cases) {
        DriverRace race(1);
        qzCarNet& net = *race.drive.Level().roadNetworks[1];
        qzCarNet empty(net.worldBounds, nullptr);
        if (c.emptyNetwork) {
            race.drive.Level().roadNetworks[1] = &empty;
        } else {
            // Cut the loop a few nodes ahead of the grid: no checkpoint can be reached.
            for (uint32_t i = 2; i < 4; ++i) {
                net.nodes[i].links.clear();
            }
        }
        LogCapture log;
        race.AddCar(u"Runner", DemoTrackLength() - 200.0f, 0.0f);
        race.Begin();
        qzCar& car = *race.cars[0];
        const qzVector3 start = car.GetPosition();
        race.Run(5.0f);
        EXPECT_EQ(log.Count(c.line), 1u) << c.name;
        const qzVector3 moved = car.GetPosition() - start;
        EXPECT_LT(std::sqrt(moved.x * moved.x + moved.z * moved.z), 50.0f) << c.name;
        EXPECT_FLOAT_EQ(car.brake, 1.0f) << c.name;
        race.drive.Level().roadNetworks[1] = &net;
    }
}

}  // namespace
