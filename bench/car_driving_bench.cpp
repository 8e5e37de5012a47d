// Thirty-two cars driving a recorded input sequence on the benchmark level, 600 fixed steps a
// run: the time of the cars' own update (which holds the driving model, its operations and
// the contact-free rest of the car's frame) per car and step, against each car's share of the
// physics step (the layer's step of the physics library, collision not included).
//
// Each run is one simulation from a fresh start; its figure is (update time / 32) over (step
// time / 32), that is the two totals' ratio. The run's other times are printed beside it.
#include "bench/ratio.h"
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

RunTimes DriveOnce(const qzCarInputSequence& sequence) {
    qzCarTestDrive drive(u"Maps\\Bench.QZW");
    qzLevelMLP& level = drive.Level();
    const qzCarNet* roads = level.roadNetworks[1];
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

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(QZ_DATA_DIR);
    RegisterPhysics();
    LoadCarTypes();
    const qzCarInputSequence sequence = Sequence();
    const int result = qz_bench::RunWithRatios(argc, argv, {}, [&] {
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
        qz_bench::PrintFigure("car_update_over_physics_step_share", ratios, true, 0.5, "runs");
    });
    ShutdownPhysics();
    return result;
}
