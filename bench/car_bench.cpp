// The car entity's per-frame cost: 32 demo coupes standing on the streets of the benchmark city
// (tools/demo_worlds.h), each frame their update and their answers to the rendering queue, as a
// level sends them: the visibility test from a camera above the city and, for each car it sees,
// the draw request of the forward pass. With a headless device the cars have their models and
// the draw requests reach the device (only this thread's time counts, not the rasteriser's);
// without one the cars have no models and the figure is the update alone.
//
// Figure: processor time per car and frame, in microseconds (reported; no baseline does the
// same work).
#include "app/window.h"
#include "bench/bench_level.h"
#include "bench/ratio.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "scene/render_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "world/roads/car_net.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kCars = 32;

struct CarSetup {
    CarSetup() {
        std::filesystem::current_path(QZ_DATA_DIR);
        g_ShaderFactory.folders = {u"Shaders"};
        std::string reason;
        if (qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            window = qzWindow::CreateHeadless({0, 0, 128, 96}, false);
            video = std::make_unique<qzD3D9Video>();
            video->SetVideoMode(window.get(), {128, 96}, 1);
            SetCurrentVideoDevice(video.get());
        } else {
            std::printf("no headless GL (%s): the cars have no models\n", reason.c_str());
        }
        RegisterPhysics();
        LoadCarTypes();
        city = std::make_unique<qz_bench::HeadlessLevel<>>(u"Maps\\Bench.QZW");
        qzLevelMLP& level = city->level;
        qzCarType* type = CarTypeAt(FindCarTypeIndexByName(u"Runner", false));
        const qzCarNet* roads = level.roadNetworks[1];
        qzCarSetup setup;
        qzVector3 centre;
        for (int i = 0; i < kCars; ++i) {
            auto* car = new qzCar(&level, type, setup);
            // Spread over the road network's nodes, or in a row without one.
            qzVector3 at{static_cast<float>(i) * 200.0f, 50.0f, 0.0f};
            if (roads != nullptr && roads->nodes.count > 0) {
                const uint32_t node = static_cast<uint32_t>(i * 37) % roads->nodes.count;
                at = roads->nodes[node].position;
            }
            qzCar::Spawn(car, at, qzQuaternion(), kZeroVector3, 0);
            cars.push_back(car);
            centre = centre + at * (1.0f / kCars);
        }
        for (int frame = 0; frame < 180; ++frame) {
            city->world->StepPhysics(1.0f / 60.0f);
        }
        // High above the middle of the cars, looking straight down: about half of them are in view,
        // so that both answers of the visibility test are measured.
        camera.SetPosition(centre + qzVector3{0.0f, 6000.0f, 0.0f});
        // A camera keeps the turn into its view: +90 degrees about x looks straight down.
        camera.orientation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707963f);
        camera.SetAspectRatio(128.0f / 96.0f);
        camera.SetFarPlane(20000.0f);
        camera.Update();
    }

    void Frame() {
        float dt = 1.0f / 60.0f;
        if (video) {
            video->BeginScene();
        }
        for (qzCar* car : cars) {
            SendMessageTo(car, qzMessages::qzUpdate, &dt);
            qzVisTest test;
            test.camera = &camera;
            SendMessageTo(car, qzMessages::qzVisTest, &test);
            if (test.visible != 0) {
                qzRender render;
                render.camera = &camera;
                render.pass = 1;
                render.passMask = RenderPassMask(1);
                SendMessageTo(car, qzMessages::qzRender, &render);
                ++drawn;
            }
        }
        if (video) {
            video->EndScene();
        }
    }

    std::unique_ptr<qzWindow> window;
    std::unique_ptr<qzD3D9Video> video;
    std::unique_ptr<qz_bench::HeadlessLevel<>> city;  // after the device: goes before it
    std::vector<qzCar*> cars;
    qzCamera camera;
    int64_t drawn = 0;
};

CarSetup& Setup() {
    static CarSetup setup;
    return setup;
}

void BM_CarFrame(benchmark::State& state) {
    CarSetup& setup = Setup();
    setup.drawn = 0;
    for (auto _ : state) {
        setup.Frame();
    }
    state.counters["cars_drawn_per_frame"] =
        static_cast<double>(setup.drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CarFrame);

}  // namespace

// The figure: processor time per car and frame, in microseconds.
QZ_BENCH_RATIOS({"car frame cpu us per car", "BM_CarFrame", nullptr, qzRatio::kSeconds, 0,
                 1e6 / kCars})
