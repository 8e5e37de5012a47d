// The player's side of driving: how many frames a key press takes to reach the car, and what
// replaying a ghost lap costs.
//
// Latency: the demo track headless at 60 frames a second, run the way the game runs a frame
// (the input system's update first, then the level's input phase, where the human driver has
// its car read the keys, then the physics step; the frame is drawn after that). The accelerator
// (the up arrow, through the real input system from a key event) goes down between two frames;
// the figures count the frames until the car's input record holds the throttle and until the
// car has moved in a drawn frame. 1 is the next frame.
//
// Ghost playback: a 3-minute lap at 60 frames a second with a new input record every frame
// (the most a recording can hold) replayed on a car by the ghost driver: the microseconds per
// frame of the driver's two updates with the car taking each record, and the lap's memory.
#include "app/engine.h"
#include "bench/ratio.h"
#include "foundation/entity_manager.h"
#include "input/di8_input.h"
#include "menu/player_controls.h"
#include "model/physics/physics_library.h"
#include "platform/input/input_injection.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/drivers/ghost.h"
#include "vehicles/drivers/human_driver.h"
#include "vehicles/types/car_catalogue.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kUpArrow = 200;
constexpr int32_t kLapFrames = 3 * 60 * 60;

struct Latency {
    double record = 0.0;
    double drawn = 0.0;
};

// One press of the accelerator on a settled car.
Latency MeasureLatency(qzDI8Input& input) {
    qzCarTestDrive drive(u"Maps\\Demo.QZW");
    qzVector3 start;
    qzQuaternion rotation;
    drive.StartPlacement(start, rotation);
    qzCar* car = drive.AddCar(u"Runner", start, rotation);
    car->computerDriven = false;
    auto* driver = new qzHumanDriver(&drive.Level(), 0);
    driver->carId = car->GetEntityId();
    drive.Level().entityManager->AddEntity(driver);
    driver->BindPlayer();
    auto frame = [&] {
        input.Update(kFrame);
        float dt = kFrame;
        drive.Level().groups[qzLevelMLP::kUserInputGroup].SendMessage(qzMessages::qzUserInput.Id(),
                                                                      &dt, sizeof(dt), 0);
        drive.Step();
    };
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    const qzVector3 settled = car->GetPosition();
    qz::platform::PostKey(kUpArrow, true);
    Latency latency;
    for (int n = 1; n <= 60 && (latency.record == 0.0 || latency.drawn == 0.0); ++n) {
        frame();
        if (latency.record == 0.0 && car->input.GetThrottle() > 0.0f) {
            latency.record = n;
        }
        if (latency.drawn == 0.0 && Vector3Length(car->GetPosition() - settled) > 0.01f) {
            latency.drawn = n;
        }
    }
    qz::platform::PostKey(kUpArrow, false);
    input.Update(kFrame);
    qz::platform::DiscardPostedEvents();
    return latency;
}

qzGhost* ThreeMinuteLap() {
    auto* ghost = new qzGhost;
    for (int32_t i = 0; i < kLapFrames; ++i) {
        qzCarInput input;
        input.SetThrottle(1.0f);
        input.SetSteering(static_cast<float>(i % 200) / 100.0f - 1.0f);
        input.SetGear(1 + (i / 1800) % 5);
        ghost->AddRecord(input);
        ghost->recordedTime += kFrame;
    }
    return ghost;
}

void BM_GhostLapPlayback(benchmark::State& state) {
    qzCarTestDrive drive(u"Maps\\Demo.QZW");
    qzVector3 start;
    qzQuaternion rotation;
    drive.StartPlacement(start, rotation);
    qzCar* car = drive.AddCar(u"Runner", start, rotation);
    for (auto _ : state) {
        state.PauseTiming();
        auto* ghost = new qzGhostDriver(&drive.Level(), ThreeMinuteLap());
        ghost->carId = car->GetEntityId();
        drive.Level().entityManager->AddEntity(ghost);
        state.ResumeTiming();
        for (int32_t i = 0; i < kLapFrames; ++i) {
            float dt = kFrame;
            ghost->Dispatch(qzMessages::qzPreUpdate.Id(), &dt, sizeof(dt), 0);
            ghost->Dispatch(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
        }
        state.PauseTiming();
        ghost->Destroy(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GhostLapPlayback)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(QZ_DATA_DIR);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RegisterPhysics();
    LoadCarTypes();
    CreatePlayerControls();
    FindPlayerKeyControl(0, qzKeyAction::Forward)->codes[0] = kUpArrow;
    auto input = std::make_unique<qzDI8Input>();
    input->Init(nullptr, false);
    g_Engine.Attach(nullptr, nullptr, input.get());
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"ghost_playback_us_per_frame", "BM_GhostLapPlayback", nullptr, qzRatio::kSeconds, 0.0,
          1e6 / kLapFrames}},
        [&] {
            std::vector<double> record;
            std::vector<double> drawn;
            for (int run = 0; run < qz_bench::PairCount(); ++run) {
                const Latency latency = MeasureLatency(*input);
                record.push_back(latency.record);
                drawn.push_back(latency.drawn);
            }
            qz_bench::PrintFigure("key_to_car_input_record_frames", record, true, 1.0, "presses");
            qz_bench::PrintFigure("key_to_drawn_frame_frames", drawn, true, 1.0, "presses");
            std::unique_ptr<qzGhost> lap(ThreeMinuteLap());
            const double memory =
                static_cast<double>(sizeof(qzGhost) + sizeof(qzGhostDriver) +
                                    lap->records.capacity() * sizeof(qzGhost::Record));
            std::printf(
                "ghost lap: %zu records for 3 minutes, %.0f KiB in memory, %zu bytes in "
                "its file\n",
                lap->records.size(), memory / 1024.0, lap->ToBytes().size());
            qz_bench::PrintFigure("ghost_lap_memory_kib", {memory / 1024.0}, true, 0.0, "laps");
        });
    g_Engine.Attach(nullptr, nullptr, nullptr);
    input.reset();
    ReleasePlayerControls();
    ShutdownPhysics();
    return result;
}
