// Frames per second of clearing and presenting an 800 x 600 back buffer on the headless
// device (llvmpipe on the build machines).
#include "app/window.h"
#include "bench/ratio.h"
#include "platform/d3d/direct3d.h"
#include "video/d3d9/d3d9_video.h"

#include <benchmark/benchmark.h>

static void BM_ClearAndPresent800x600(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    // Declared before the video object, which gets it as a raw pointer: locals are destroyed in
    // reverse order, so the window outlives the device.
    auto window = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {800, 600}, 1);
    float shade = 0.0f;
    for (auto _ : state) {
        video.BeginScene();
        video.Clear(kClearColour | kClearDepth | kClearStencil, {shade, 0.5f, 0.25f, 1.0f}, 1.0f,
                    0);
        video.EndScene();
        video.Present();
        // The red component climbs by 0.01 a frame and restarts at 0 after reaching 1, so
        // consecutive frames clear to different colours.
        shade = shade >= 1.0f ? 0.0f : shade + 0.01f;
    }
    // The rate divides iterations by elapsed wall time, as UseRealTime below selects: 600 frames
    // in 2 s give 300.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndPresent800x600)->UseRealTime();

QZ_BENCH_RATIOS()
