// The race rules: one frame of the race finish object's rules and standings (catch-up,
// progress along the road network, places, boost, the leader's trail and the gaps) with 32 cars
// round the demo loop, each with a checkpoint ahead, in microseconds (a report). The whole demo
// race headless is bench_race_bench's.
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "mission/core/trigger_payloads.h"
#include "model/physics/physics_library.h"
#include "race/rules/finish.h"
#include "tools/demo_race_rules.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

class Racers : public qzTrigger {
    QZ_CLASS_NAMED(Racers, qzTrigger, "qzBenchRacers",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTargets))
public:
    void OnGetTargets(qzGetTriggerTarget* query) {
        query->ids.insert(query->ids.end(), ids.begin(), ids.end());
    }
    std::vector<int32_t> ids;
};

struct Race {
    std::unique_ptr<qzCarTestDrive> drive;
    qzFinish* finish = nullptr;
    std::vector<qzCar*> cars;
};

// `count` cars round the loop, every one sent to the first checkpoint, the race reset.
Race BuildRace(int32_t count, int32_t laps) {
    std::filesystem::current_path(QZ_DATA_DIR);
    Race race;
    race.drive = std::make_unique<qzCarTestDrive>(u"Maps\\Demo.QZW");
    qzLevelMLP& level = race.drive->Level();
    qzEntityManager* manager = level.entityManager;
    auto* racers = new Racers;
    manager->AddEntity(racers);
    const qzDemoRaceRules rules = AddDemoRaceRules(manager, {racers->GetEntityId()}, laps);
    for (int32_t id : rules.checkpoints) {
        static_cast<qzTrigger*>(manager->GetEntity(id))->SetOwner(&level);
    }
    static_cast<qzTrigger*>(manager->GetEntity(rules.begin))->SetOwner(&level);
    race.finish = static_cast<qzFinish*>(manager->GetEntity(rules.finish));
    race.finish->SetOwner(&level);
    const float length = DemoTrackLength();
    for (int32_t i = 0; i < count; ++i) {
        const float along = length - 200.0f - 240.0f * static_cast<float>(i / 2);
        const TrackPoint point = DemoTrackPoint(along);
        const float side = (i % 2 == 0 ? -1.0f : 1.0f) * 60.0f;
        qzCar* car = race.drive->AddCar(
            i % 2 == 0 ? u"Runner" : u"Hauler",
            point.position + point.inside * side + qzVector3{0.0f, 20.0f, 0.0f},
            QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f},
                                    std::atan2(-point.forward.x, -point.forward.z)));
        car->computerDriven = i != 0;
        racers->ids.push_back(car->GetEntityId());
        race.cars.push_back(car);
    }
    level.players.push_back({nullptr, race.cars[0]->GetEntityId()});
    int32_t sender = racers->GetEntityId();
    SendMessageTo(manager->GetEntity(rules.begin), qzMessages::qzTriggerMessage, &sender);
    return race;
}

void Prepare() {
    static bool ready = false;
    if (!ready) {
        ready = true;
        RegisterPhysics();
        LoadCarTypes();
        RegisterRaceRules();
    }
}

// One frame of the rules with every part of the standings, as with a video device.
void BM_RaceRulesFrame32(benchmark::State& state) {
    Prepare();
    Race race = BuildRace(32, 3);
    qzFinish& finish = *race.finish;
    finish.raceClock = 10.0f;
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        finish.UpdateCatchUp(dt);
        finish.UpdateProgress(dt);
        finish.AssignPlaces();
        finish.GiveBoostCatchUp(dt);
        finish.UpdateLeaderTrail();
        finish.UpdateGaps();
        finish.raceClock += dt;
    }
}
BENCHMARK(BM_RaceRulesFrame32);

}  // namespace

QZ_BENCH_RATIOS({"race rules frame, 32 cars (us)", "BM_RaceRulesFrame32", nullptr,
                 qzRatio::kSeconds, 0.0, 1e6})
