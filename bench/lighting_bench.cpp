// The lighting mission objects: the global lighting's shadow bake of the demo track, and what the
// post effects add to a frame.
//
// Bake: a global lighting whose first light stands high behind the start line looking down the
// track, at its default shadow resolution (2,048 x 2,048): one bake per iteration, timed until
// the device has finished it (reported).
//
// Post effects: the demo track from its start camera at 800 x 600 through the forward renderer,
// one whole frame (the visibility pass, passes 0 to 20, presented and finished), with "PostFX"
// set and one bloom, then one cartoon, against the same frame without them in the same run. The
// figures are the time each effect adds per frame in milliseconds and the frame's ratio (both
// reported). Every side times itself with the wall clock: most of the work is the rasteriser's
// threads, which the program's CPU time would leave out.
#include "app/engine.h"
#include "bench/ratio.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/global_lighting.h"
#include "render/pipeline/post_effects.h"
#include "scene/frame_messages.h"
#include "tools/headless_level.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "world/load/client_world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

qzHeadlessLevel* Track(benchmark::State& state) {
    static std::string error;
    static std::unique_ptr<qzHeadlessLevel> track =
        qzHeadlessLevel::Open(QZ_DATA_DIR, "Demo", {800, 600, true}, error);
    if (track == nullptr) {
        state.SkipWithError(error.c_str());
    }
    return track.get();
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GlobalLightingBake(benchmark::State& state) {
    qzHeadlessLevel* track = Track(state);
    if (track == nullptr) {
        return;
    }
    auto* global = new qzGlobalLighting;
    global->SetOwner(track);
    track->Manager()->AddEntity(global);
    qzCamera light;
    for (const qzWorldMarker& marker : track->World()->markers) {
        if (marker.name.EqualsNoCase(u"START")) {
            const qzVector3 ahead = marker.vector - marker.position;
            AimCamera(light, marker.position - ahead * 1.5f + qzVector3{0.0f, 800.0f, 0.0f},
                      marker.vector, 1.0f);
        }
    }
    global->diffuse[0].position = light.GetPosition();
    global->diffuse[0].orientation = light.orientation;
    global->nearDistance = 10.0f;
    global->farDistance = 6000.0f;
    uint8_t unused = 0;
    int32_t sender = 0;
    SendMessageTo(global, qzMessages::qzTriggerPreCache, &unused);
    SendMessageTo(global, qzMessages::qzTriggerMessage, &sender);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        global->Bake(*track->World(), u"Demo");
        track->Video()->Present();
        state.SetIterationTime(Seconds(start));
    }
}
BENCHMARK(BM_GlobalLightingBake)->Unit(benchmark::kMillisecond)->UseManualTime();

// The frames of one side: "PostFX" and the effect made by `make` (none when null).
void Frames(benchmark::State& state, qzEntity* (*make)()) {
    qzHeadlessLevel* track = Track(state);
    if (track == nullptr) {
        return;
    }
    int32_t reset = 0;
    track->Manager()->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    g_Variables.Set(u"PostFX", make != nullptr ? u"1" : u"");
    if (make != nullptr) {
        track->Manager()->AddEntity(make());
    }
    qzCamera camera;
    track->AimAtStart(camera);
    qzD3D9Video* video = track->Video();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qzRender view;
        view.camera = &camera;
        video->BeginScene();
        track->World()->CollectAndRender(&view, 0, qzPostEffects::kPass + 1,
                                         &track->World()->RenderQueue());
        video->EndScene();
        video->Present();
        state.SetIterationTime(Seconds(start));
    }
    track->Manager()->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    g_Variables.Set(u"PostFX", u"");
}

void BM_FrameWithoutPostEffects(benchmark::State& state) {
    Frames(state, nullptr);
}
BENCHMARK(BM_FrameWithoutPostEffects)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FrameWithBloom(benchmark::State& state) {
    Frames(state, [] { return static_cast<qzEntity*>(new qzPostBloom); });
}
BENCHMARK(BM_FrameWithBloom)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FrameWithCartoon(benchmark::State& state) {
    Frames(state, [] { return static_cast<qzEntity*>(new qzPostCartoon); });
}
BENCHMARK(BM_FrameWithCartoon)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

QZ_BENCH_RATIOS({"global lighting bake ms", "BM_GlobalLightingBake", nullptr, qzRatio::kSeconds, 0,
                 1e3},
                {"bloom added ms per frame", "BM_FrameWithBloom", "BM_FrameWithoutPostEffects",
                 qzRatio::kDifference, 0, 1e3},
                {"bloom frame over plain frame", "BM_FrameWithBloom", "BM_FrameWithoutPostEffects",
                 qzRatio::kTime, 0},
                {"cartoon added ms per frame", "BM_FrameWithCartoon", "BM_FrameWithoutPostEffects",
                 qzRatio::kDifference, 0, 1e3},
                {"cartoon frame over plain frame", "BM_FrameWithCartoon",
                 "BM_FrameWithoutPostEffects", qzRatio::kTime, 0})
