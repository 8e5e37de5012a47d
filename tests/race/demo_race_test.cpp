// A race on the demo track, headless: cars driven by a scripted input round the loop through
// the demo race's checkpoints to the finish, the same way on every run.
#include "foundation/property_list.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/checkpoint.h"
#include "mission_actions/registration.h"
#include "model/physics/physics_library.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "tests/race/demo_racers.h"
#include "tools/demo_race_rules.h"
#include "tools/demo_worlds.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Standing {
    int32_t place;
    std::string time;
    int32_t checkpoints;
};

// Run names its world by a relative path, so the working directory moves to the data folder for
// each test and goes back afterwards.
class DemoRace : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        RegisterRaceRules();
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        RegisterTraffic();         // the demo race's traffic
        RegisterPedestrians();     // the demo race's onlookers
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: car types go while physics is still up, and
        // the directory is restored last.
        ReleaseCarTypes();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    // Runs a race of `laps` laps with `count` cars for at most `seconds`; the standings.
    std::vector<Standing> Run(int32_t laps, int32_t count, float seconds, bool& over) {
        // The drive is local to the call, so a second Run starts from a newly loaded world and not
        // from where the first race ended.
        qzCarTestDrive drive(u"Maps\\Demo.QZW");
        qzEntityManager* manager = drive.Level().entityManager;
        // Added to the manager before its id is read, because the rules are handed the racers by
        // id and not by pointer.
        auto* racers = new DemoRacers;
        manager->AddEntity(racers);
        const qzDemoRaceRules rules = AddDemoRaceRules(manager, {racers->GetEntityId()}, laps);
        for (int32_t id : rules.checkpoints) {
            static_cast<qzTrigger*>(manager->GetEntity(id))->SetOwner(&drive.Level());
        }
        auto* finish = static_cast<qzFinish*>(manager->GetEntity(rules.finish));
        finish->SetOwner(&drive.Level());
        static_cast<qzTrigger*>(manager->GetEntity(rules.begin))->SetOwner(&drive.Level());

        const float length = DemoTrackLength();
        std::vector<qzCar*> cars;
        std::vector<qzDemoLoopPilot> pilots;
        for (int32_t i = 0; i < count; ++i) {
            // Integer division puts the cars in rows of two: cars 0 and 1 start 200 units short of
            // the loop's full length, cars 2 and 3 at 440.
            const float along = length - 200.0f - 240.0f * static_cast<float>(i / 2);
            const TrackPoint point = DemoTrackPoint(along);
            const float side = (i % 2 == 0 ? -1.0f : 1.0f) * 60.0f;
            const qzVector3 at = point.position + point.inside * side + qzVector3{0, 20.0f, 0};
            // The yaw turns a car's -z axis onto the track direction. For a forward of (0, 0, -1)
            // it is atan2(0, 1) = 0, so an unturned car faces -z.
            qzCar* car = drive.AddCar(
                i % 2 == 0 ? u"Runner" : u"Hauler", at,
                QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f},
                                        std::atan2(-point.forward.x, -point.forward.z)));
            if (car == nullptr) {
                // A fatal ASSERT cannot be used in a function that returns a value, so the failure
                // is recorded and an empty list ends the run; `over` keeps the caller's value.
                ADD_FAILURE() << "no demo car";
                return {};
            }
            car->computerDriven = i != 0;
            // The ids must be in place before the begin trigger is fired below, since that is when
            // the racers are asked for. `cars` and `pilots` grow in step, so one index serves
            // both.
            racers->ids.push_back(car->GetEntityId());
            cars.push_back(car);
            // The second argument drops by 0.08 per car: 1.0 for car 0, 0.92 for car 1. That gap
            // is what lets the test name the winner; from the 14th car on it would be negative.
            pilots.emplace_back(along, 1.0f - 0.08f * static_cast<float>(i));
        }
        drive.Level().players.push_back({nullptr, cars[0]->GetEntityId()});
        int32_t sender = racers->GetEntityId();
        SendMessageTo(manager->GetEntity(rules.begin), qzMessages::qzTriggerMessage, &sender);
        EXPECT_EQ(finish->racers.size(), static_cast<size_t>(count));

        // The limit counts simulated steps and not wall-clock time, so a slow machine runs the
        // same race.
        const int32_t steps = static_cast<int32_t>(seconds / drive.StepLength());
        for (int32_t step = 0; step < steps && finish->resultsDone == 0; ++step) {
            for (size_t i = 0; i < cars.size(); ++i) {
                // A pilot is not advanced while its car refuses input, so it does not get ahead of
                // a car that is being held.
                if (cars[i]->acceptsInput) {
                    FeedCarInput(*cars[i], pilots[i].Next(*cars[i]));
                }
            }
            drive.Step();
        }
        over = finish->resultsDone != 0;

        std::vector<Standing> standings;
        for (const qzRaceResultsEntry& entry : finish->results.entries) {
            // An entry knows its car only by id; the checkpoint count is read from the car itself,
            // reached through its racer.
            const int32_t index = finish->FindRacerByCar(entry.carId);
            standings.push_back(
                {entry.place, std::string(entry.time.NewNarrow().get()),
                 finish->CarOf(finish->racers[static_cast<size_t>(index)])->passedCheckpoints});
        }
        return standings;
    }

private:
    std::filesystem::path previous_;
};

TEST_F(DemoRace, AOneLapRaceReachesItsResultsWithTheSameStandingsEveryRun) {
    bool over = false;
    const std::vector<Standing> first = Run(1, 2, 90.0f, over);
    ASSERT_TRUE(over);
    ASSERT_EQ(first.size(), 2u);

    // Both cars went round: every checkpoint passed, the winner placed first.
    for (const Standing& standing : first) {
        EXPECT_EQ(standing.checkpoints, kDemoCheckpointCount);
        EXPECT_GE(standing.place, 0);
        EXPECT_NE(standing.time, "0:00.00");
    }
    EXPECT_EQ(first[0].place, 0);  // the faster pilot
    EXPECT_EQ(first[1].place, 1);

    // The times are compared as text, so a difference shows once it reaches the printed digits.
    const std::vector<Standing> second = Run(1, 2, 90.0f, over);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].place, first[i].place) << i;
        EXPECT_EQ(second[i].time, first[i].time) << i;
    }
}

}  // namespace
