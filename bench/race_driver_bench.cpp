// Thirty-one computer cars with race drivers on the benchmark level.
//
// Each car has a goal far across the street grid (a stand-in checkpoint whose route goals are
// one crossing), so every driver plans a long route and drives along it. After 300 steps of the
// whole simulation the figure compares, for the same cars in the same state (every run of
// either side starts from the state the warm-up left):
// - BM_RaceDrivers31: one update of every driver (aim, sensor box, steering, pedals, route
//   progress, the input record), with one of the 31 planning its route anew on every fourth
//   frame, so each car replans about every 2 s (in the demo race a car passes a checkpoint, and
//   plans anew, about every 3 s), and each plan crosses half the city;
// - BM_DriveStep31: the driving model's own step (qzCar::DriveStep) for each of the cars.
// Their ratio is the drivers' time per car over the driving model's time per car.
#include "bench/ratio.h"
#include "bench/warm_cars.h"
#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/drivers/race_driver.h"
#include "vehicles/types/car_catalogue.h"
#include "world/roads/car_net.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kCars = 31;

// A goal of a route: it stands at one crossing and offers that crossing as the route's goal.
class Goal : public qzEntity, public qzRouteGoals {
    QZ_CLASS_NAMED(Goal, qzEntity, "qzBenchRouteGoal",
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation))
public:
    void OnOrientation(qzCarPlacement* placement) { placement->position = node->position; }
    const std::vector<qzRoadNode*>& GetRouteGoals() const override { return goals; }
    qzRoadNode* node = nullptr;
    std::vector<qzRoadNode*> goals;
};

struct Warm {
    Warm() : drive(u"Maps\\Bench.QZW") {
        qzCarNet* roads = drive.Level().roadNetworks[1];
        qzEntityManager* manager = drive.Level().entityManager;
        cars = qz_bench::PlaceCarsOnStreets(drive, kCars, u"Runner");
        const uint32_t count = roads != nullptr ? roads->nodes.count : 0;
        for (size_t i = 0; i < cars.size(); ++i) {
            qzCar* car = cars[i];
            std::fill(std::begin(car->raceParameters), std::end(car->raceParameters), 1.0f);
            auto* goal = new Goal;
            goal->node =
                &roads->nodes[(qz_bench::StreetNodeIndex(static_cast<int>(i), count) + count / 2) %
                              count];
            goal->goals = {goal->node};
            manager->AddEntity(goal);
            auto* driver = new qzRaceDriver(&drive.Level());
            driver->carId = car->GetEntityId();
            driver->Start(roads, 0);
            int32_t id = goal->GetEntityId();
            SendMessageTo(car, qzMessages::qzAddCheckpoint, &id);
            drivers.push_back(driver);
        }
        for (int step = 0; step < 300; ++step) {
            drive.Step();
        }
        states = qz_bench::CarStates(cars);
    }
    qzCarTestDrive drive;
    std::vector<qzCar*> cars;
    qz_bench::CarStates states;
    std::vector<qzRaceDriver*> drivers;
};

void BM_RaceDrivers31(benchmark::State& state) {
    Warm& warm = qz_bench::WarmOnce<Warm>();
    float dt = warm.drive.StepLength();
    warm.states.Restore();
    size_t next = 0;
    int32_t frame = 0;
    for (auto _ : state) {
        if (frame++ % 4 == 0) {
            warm.drivers[next]->replan = 1;
            next = (next + 1) % warm.drivers.size();
        }
        for (qzRaceDriver* driver : warm.drivers) {
            driver->OnUpdate(&dt);
        }
    }
}
BENCHMARK(BM_RaceDrivers31);

void BM_DriveStep31(benchmark::State& state) {
    Warm& warm = qz_bench::WarmOnce<Warm>();
    const float dt = warm.drive.StepLength();
    warm.states.Restore();
    for (auto _ : state) {
        qz_bench::DriveStepEach(warm.cars, dt);
    }
}
BENCHMARK(BM_DriveStep31);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(QZ_DATA_DIR);
    RegisterPhysics();
    LoadCarTypes();
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"race_driver_over_drive_step_per_car", "BM_RaceDrivers31", "BM_DriveStep31",
          qzRatio::kTime, 1.0}},
        [] {
            Warm& warm = qz_bench::WarmOnce<Warm>();
            size_t routed = 0;
            for (const qzRaceDriver* driver : warm.drivers) {
                routed += driver->route.size() >= 2 ? 1 : 0;
            }
            std::printf("race drivers: %d cars on Maps\\Bench.QZW, %zu with a route\n", kCars,
                        routed);
        });
    qz_bench::WarmSlot<Warm>().reset();
    ShutdownPhysics();
    return result;
}
