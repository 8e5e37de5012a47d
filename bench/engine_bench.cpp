// The cost of one idle frame of the headless engine: the engine's frame (frame time, process
// stack, pending command lines) and the command queue's tick, as the main loop runs them when
// nothing is loaded and nothing is typed.
#include "app/command_queue.h"
#include "app/engine.h"
#include "bench/ratio.h"

#include <benchmark/benchmark.h>

namespace {

void BM_IdleHeadlessFrame(benchmark::State& state) {
    g_Engine.Init(0);
    g_Engine.Attach(nullptr, nullptr, nullptr);
    g_Engine.Start();
    for (auto _ : state) {
        g_Engine.Frame();
        g_CommandQueue.Tick(g_Engine.FrameTime());
    }
    benchmark::DoNotOptimize(g_Engine.FrameCounter());
}
BENCHMARK(BM_IdleHeadlessFrame);

}  // namespace

QZ_BENCH_RATIOS()
