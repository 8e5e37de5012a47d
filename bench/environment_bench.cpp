// The environment's cost on the demo track at 800 x 600, drawn through the deferred renderer.
//
// Frame: one whole frame from the start camera (the visibility pass, passes 0 to 20, presented
// and finished) with the demo sky set's dome and its rain, and with the pond, against the same
// frame without them, in the same run; the figures are the frame's ratio and what each object
// adds per frame in milliseconds (reported). The pond is taken out of the scene and put back
// (the racing scene's own removal), the sky and the rain are made and destroyed by each side.
//
// Cube reflection: with "ReflectionQuality" 3, one update of the real-time reflection round a
// point over the start line (six faces of 256 x 256, each through the deferred renderer with
// its own settings record) against six plain frames of the same scene from the start camera.
//
// Every side draws one frame untimed first (the textures and programs its objects load), then
// times a fixed number of frames with the wall clock: most of the work is the rasteriser's
// threads, which the program's CPU time would leave out. The level is let go before the program
// ends, while the engine's process-wide objects still stand.
#include "app/engine.h"
#include "bench/ratio.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "tools/headless_level.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "world/environment/cube_reflection.h"
#include "world/environment/rain.h"
#include "world/environment/sky.h"
#include "world/environment/water.h"
#include "world/load/client_world.h"
#include "world/visibility/racing_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kFrames = 4;  // timed frames (or cube updates) of each side's run

std::unique_ptr<qzHeadlessLevel> g_track;
std::string g_trackError;

qzHeadlessLevel* Track(benchmark::State& state) {
    if (g_track == nullptr && g_trackError.empty()) {
        g_Variables.Set(u"LightingQuality", u"1");
        g_track = qzHeadlessLevel::Open(QZ_DATA_DIR, "Demo", {800, 600, true}, g_trackError);
        if (g_track == nullptr && g_trackError.empty()) {
            g_trackError = "the demo track did not open";
        }
    }
    if (g_track == nullptr) {
        state.SkipWithError(g_trackError.c_str());
    }
    return g_track.get();
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DrawFrame(qzHeadlessLevel& track, qzCamera& camera) {
    qzRender view;
    view.camera = &camera;
    qzD3D9Video* video = track.Video();
    video->BeginScene();
    track.World()->CollectAndRender(&view, 0, 21, &track.World()->RenderQueue());
    video->EndScene();
    video->Present();
}

enum Objects : uint32_t { kWater = 1, kSky = 2, kRain = 4 };

// The frames of one side, with the objects of `objects`.
void Frames(benchmark::State& state, uint32_t objects) {
    qzHeadlessLevel* track = Track(state);
    if (track == nullptr) {
        return;
    }
    qzEntityManager* manager = track->Manager();
    qzRacingScene* scene = track->World()->RacingScene();
    qzEntity* pond[2] = {manager->FindEntityOfType(qzOcean::kTypeId),
                         manager->FindEntityOfType(qzWaterEffect::kTypeId)};
    if ((objects & kWater) == 0 && scene != nullptr) {
        for (qzEntity* entity : pond) {
            if (entity != nullptr) {
                scene->OnEntityRemoved(entity);
            }
        }
    }
    qzSky* sky = nullptr;
    if ((objects & kSky) != 0) {
        sky = new qzSky(track, 0.0f, u"Skies\\Demo");
        manager->AddEntity(sky);
    }
    qzFastWeather* rain = nullptr;
    if ((objects & kRain) != 0) {
        rain = new qzFastWeather(track, track->sceneVariables);
        rain->density = 6000.0f;
        rain->fallMagnitude = 900.0f;
        rain->wind = {100.0f, 0.0f, 100.0f};
        rain->Init(u"Rain.QZT", u"qzRain.QZS");
        manager->AddEntity(rain);
    }
    qzCamera camera;
    track->AimAtStart(camera);
    DrawFrame(*track, camera);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DrawFrame(*track, camera);
        state.SetIterationTime(Seconds(start));
    }
    if (rain != nullptr) {
        manager->DestroyEntity(rain, 1);
    }
    if (sky != nullptr) {
        manager->DestroyEntity(sky, 1);
    }
    if ((objects & kWater) == 0 && scene != nullptr) {
        for (qzEntity* entity : pond) {
            if (entity != nullptr) {
                scene->OnEntityAdded(entity);
            }
        }
    }
}

void BM_FrameBare(benchmark::State& state) {
    Frames(state, 0);
}
BENCHMARK(BM_FrameBare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

void BM_FrameWithWater(benchmark::State& state) {
    Frames(state, kWater);
}
BENCHMARK(BM_FrameWithWater)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

void BM_FrameWithSky(benchmark::State& state) {
    Frames(state, kSky);
}
BENCHMARK(BM_FrameWithSky)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

void BM_FrameWithRain(benchmark::State& state) {
    Frames(state, kRain);
}
BENCHMARK(BM_FrameWithRain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

void BM_FrameWithWaterSkyAndRain(benchmark::State& state) {
    Frames(state, kWater | kSky | kRain);
}
BENCHMARK(BM_FrameWithWaterSkyAndRain)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kFrames);

// One update of the cube: the reflection's pass 0 of a view, which renders the six faces.
void BM_CubeReflectionSixFaces(benchmark::State& state) {
    qzHeadlessLevel* track = Track(state);
    if (track == nullptr) {
        return;
    }
    auto* sky = new qzSky(track, 0.0f, u"Skies\\Demo");
    track->Manager()->AddEntity(sky);
    g_Variables.Set(u"ReflectionQuality", u"3");
    auto* reflection =
        static_cast<qzReflection*>(track->Manager()->FindEntityOfType(qzReflection::kTypeId));
    if (reflection == nullptr || reflection->lighting == nullptr) {
        state.SkipWithError("the level has no cube reflection drawn by the deferred renderer");
    } else {
        qzCamera camera;
        track->AimAtStart(camera);
        qzD3D9Video* video = track->Video();
        auto update = [&] {
            qzRender view;
            view.camera = &camera;
            video->BeginScene();
            reflection->OnRender(&view);
            video->EndScene();
            video->Present();
        };
        update();
        const int32_t before = reflection->FacesDrawn();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            update();
            state.SetIterationTime(Seconds(start));
        }
        if (reflection->FacesDrawn() - before != 6 * static_cast<int32_t>(state.iterations())) {
            state.SkipWithError("the cube reflection did not draw its six faces each update");
        }
    }
    g_Variables.Set(u"ReflectionQuality", u"");
    track->Manager()->DestroyEntity(sky, 1);
}
BENCHMARK(BM_CubeReflectionSixFaces)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kFrames);

void BM_SixPlainFrames(benchmark::State& state) {
    qzHeadlessLevel* track = Track(state);
    if (track == nullptr) {
        return;
    }
    auto* sky = new qzSky(track, 0.0f, u"Skies\\Demo");
    track->Manager()->AddEntity(sky);
    qzCamera camera;
    track->AimAtStart(camera);
    DrawFrame(*track, camera);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int face = 0; face < 6; ++face) {
            DrawFrame(*track, camera);
        }
        state.SetIterationTime(Seconds(start));
    }
    track->Manager()->DestroyEntity(sky, 1);
}
BENCHMARK(BM_SixPlainFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFrames);

}  // namespace

int main(int argc, char** argv) {
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"frame with water, sky and rain over bare frame", "BM_FrameWithWaterSkyAndRain",
          "BM_FrameBare", qzRatio::kTime, 0},
         {"water added ms per frame", "BM_FrameWithWater", "BM_FrameBare", qzRatio::kDifference, 0,
          1e3},
         {"sky added ms per frame", "BM_FrameWithSky", "BM_FrameBare", qzRatio::kDifference, 0,
          1e3},
         {"rain added ms per frame", "BM_FrameWithRain", "BM_FrameBare", qzRatio::kDifference, 0,
          1e3},
         {"cube reflection six faces over six plain frames", "BM_CubeReflectionSixFaces",
          "BM_SixPlainFrames", qzRatio::kTime, 1.3}});
    g_track.reset();
    return result;
}
