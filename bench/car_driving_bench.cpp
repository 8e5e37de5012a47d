// Thirty-two cars driving a recorded input sequence on the benchmark level.
//
// The figure: the driving model's own step (qzCar::DriveStep) for one car against that car's
// share of one step of the physics library (the physics layer's step of 32 cars on the level,
// after its collision pass): BM_DriveStep32 runs the model once for each of the 32 cars,
// BM_PhysicsStep one physics step, so their times' ratio is the per-car ratio. Both start
// from the cars' state 300 steps into the sequence.
//
// Reported beside it: whole runs of 600 fixed steps from a fresh start, with the time of the
// cars' whole update (the model, the target search with its sight rays, the rest of the
// frame), of the collision pass and of the physics step per step.
#include "bench/ratio.h"
#include "bench/warm_cars.h"
#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"
#include "world/roads/car_net.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

constexpr int kCars = 32;
constexpr int kSteps = 600;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qzCarInput Input(float throttle, float brake, float steering, int32_t gear) {
    qzCarInput input;
    input.SetThrottle(throttle);
    input.SetBrake(brake);
    input.SetSteering(steering);
    input.SetGear(gear);
    return input;
}

// Away, a bend, a second gear, braking, backing up: 600 steps.
qzCarInputSequence Sequence() {
    qzCarInputSequence sequence;
    sequence.Append(Input(0.0f, 0.0f, 0.0f, 1), 30);
    sequence.Append(Input(1.0f, 0.0f, 0.0f, 1), 150);
    sequence.Append(Input(1.0f, 0.0f, 0.4f, 2), 120);
    sequence.Append(Input(0.6f, 0.0f, -0.3f, 2), 120);
    sequence.Append(Input(0.0f, 1.0f, 0.0f, 2), 90);
    sequence.Append(Input(1.0f, 0.0f, 0.2f, -1), 90);
    return sequence;
}

struct RunTimes {
    double update = 0.0;
    double collide = 0.0;
    double step = 0.0;
};

// 32 coupes spread over the road network's nodes, each facing its node's first link.
std::vector<qzCar*> PlaceCars(qzCarTestDrive& drive) {
    const qzCarNet* roads = drive.Level().roadNetworks[1];
    std::vector<qzCar*> cars;
    for (int i = 0; i < kCars; ++i) {
        qzVector3 position;
        qzQuaternion rotation;
        drive.StartPlacement(position, rotation);
        if (roads != nullptr && roads->nodes.count > 0) {
            const qzRoadNode& node =
                roads->nodes[static_cast<uint32_t>(i * 7) % roads->nodes.count];
            position = node.position;
            if (!node.links.empty()) {
                const qzVector3 ahead = node.links[0]->position - node.position;
                rotation = QuaternionFromAxisAngle(kWorldUp, std::atan2(-ahead.x, -ahead.z));
            }
        }
        cars.push_back(drive.AddCar(u"Runner", position, rotation));
    }
    return cars;
}

RunTimes DriveOnce(const qzCarInputSequence& sequence) {
    qzCarTestDrive drive(u"Maps\\Bench.QZW");
    qzLevelMLP& level = drive.Level();
    const std::vector<qzCar*> cars = PlaceCars(drive);
    qzPhysicsWorld& physics = *level.physicsWorld;
    const float dt = drive.StepLength();
    RunTimes times;
    for (int step = 0; step < kSteps; ++step) {
        for (qzCar* car : cars) {
            FeedCarInput(*car, sequence.At(step));
        }
        level.entityManager->FlushPendingAdds();
        float payload = dt;
        const double t0 = Now();
        level.groups[qzLevelMLP::kUpdateGroup].SendMessage(qzMessages::qzUpdate.Id(), &payload,
                                                           sizeof(payload), 0);
        const double t1 = Now();
        physics.Collide();
        const double t2 = Now();
        physics.Step(dt);
        const double t3 = Now();
        times.update += t1 - t0;
        times.collide += t2 - t1;
        times.step += t3 - t2;
    }
    for (qzCar* car : cars) {
        const qzVector3 p = car->GetPosition();
        benchmark::DoNotOptimize(p);
    }
    return times;
}

// The cars 300 steps into the sequence, for the two benchmarks of the figure.
struct Warm {
    Warm() : drive(u"Maps\\Bench.QZW") {
        cars = PlaceCars(drive);
        const qzCarInputSequence sequence = Sequence();
        for (int step = 0; step < 300; ++step) {
            for (qzCar* car : cars) {
                FeedCarInput(*car, sequence.At(step));
            }
            drive.Step();
        }
    }
    qzCarTestDrive drive;
    std::vector<qzCar*> cars;
};

void BM_DriveStep32(benchmark::State& state) {
    Warm& warm = qz_bench::WarmOnce<Warm>();
    const float dt = warm.drive.StepLength();
    for (auto _ : state) {
        qz_bench::DriveStepEach(warm.cars, dt);
    }
}
BENCHMARK(BM_DriveStep32);

void BM_PhysicsStep(benchmark::State& state) {
    Warm& warm = qz_bench::WarmOnce<Warm>();
    qzPhysicsWorld& physics = *warm.drive.Level().physicsWorld;
    const float dt = warm.drive.StepLength();
    for (auto _ : state) {
        state.PauseTiming();
        physics.Collide();
        state.ResumeTiming();
        physics.Step(dt);
    }
}
BENCHMARK(BM_PhysicsStep);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(QZ_DATA_DIR);
    RegisterPhysics();
    LoadCarTypes();
    const qzCarInputSequence sequence = Sequence();
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"car_drive_step_over_physics_step_share", "BM_DriveStep32", "BM_PhysicsStep",
          qzRatio::kTime, 0.5}},
        [&] {
            std::vector<double> ratios;
            RunTimes total;
            const int runs = qz_bench::PairCount();
            for (int run = 0; run < runs; ++run) {
                const RunTimes times = DriveOnce(sequence);
                ratios.push_back(times.update / times.step);
                total.update += times.update;
                total.collide += times.collide;
                total.step += times.step;
            }
            const double perStep = 1e6 / (double(runs) * kSteps);
            std::printf(
                "car driving: %d cars, %d steps on Maps\\Bench.QZW: car updates %.1f us/step "
                "(%.2f us a car), collision %.1f us/step, physics step %.1f us/step "
                "(%.2f us a car)\n",
                kCars, kSteps, total.update * perStep, total.update * perStep / kCars,
                total.collide * perStep, total.step * perStep, total.step * perStep / kCars);
            qz_bench::PrintFigure("car_update_over_physics_step_share", ratios, true, 0.0, "runs");
        });
    qz_bench::WarmSlot<Warm>().reset();
    ShutdownPhysics();
    return result;
}
