// Thirty-one computer cars with combat drivers on the benchmark level.
//
// Each car hunts the next one round the ring of 31 (its target source is that car), so every
// driver asks its candidate each update, steers at it, keeps its speed and casts its ground
// probes through the level's physics world; weapons are allowed, so the firing rhythm runs too.
// After 300 steps of the whole simulation the figure compares, for the same cars in the same
// state (every run of either side starts from the state the warm-up left):
// - BM_CombatDrivers31: one update of every driver;
// - BM_DriveStep31: the driving model's own step (qzCar::DriveStep) for each of the cars.
// Their ratio is the drivers' time per car over the driving model's time per car.
#include "bench/ratio.h"
#include "bench/warm_cars.h"
#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/drivers/ai_driver.h"
#include "vehicles/types/car_catalogue.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int kCars = 31;

struct Warm {
    Warm() : drive(u"Maps\\Bench.QZW") {
        cars = qz_bench::PlaceCarsOnStreets(drive, kCars, u"Runner");
        for (size_t i = 0; i < cars.size(); ++i) {
            auto* driver = new qzAIDriver(&drive.Level());
            driver->carId = cars[i]->GetEntityId();
            driver->targetSources = {cars[(i + 1) % cars.size()]->GetEntityId()};
            driver->weaponsAllowed = 1;
            driver->Spawn(0);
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
    std::vector<qzAIDriver*> drivers;
};

void BM_CombatDrivers31(benchmark::State& state) {
    Warm& warm = qz_bench::WarmOnce<Warm>();
    float dt = warm.drive.StepLength();
    warm.states.Restore();
    for (auto _ : state) {
        for (qzAIDriver* driver : warm.drivers) {
            driver->OnUpdate(&dt);
        }
    }
}
BENCHMARK(BM_CombatDrivers31);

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
        {{"combat_driver_over_drive_step_per_car", "BM_CombatDrivers31", "BM_DriveStep31",
          qzRatio::kTime, 1.0}},
        [] {
            Warm& warm = qz_bench::WarmOnce<Warm>();
            size_t hunting = 0;
            for (const qzAIDriver* driver : warm.drivers) {
                hunting += driver->targetId != 0 ? 1 : 0;
            }
            std::printf("combat drivers: %zu cars on Maps\\Bench.QZW, %zu with a target\n",
                        warm.drivers.size(), hunting);
        });
    qz_bench::WarmSlot<Warm>().reset();
    ShutdownPhysics();
    return result;
}
