// The game session: loading a level and running its frame, as the demo's Race does it: the demo
// data tree the build makes, a headless video device (the client world, which draws), and the
// level loaded in place (no loading screen, so that its fades do not count).
//
// Load: from CREATESPGAME's start (a fresh game, 33 slots) to the level's first frame drawn, on
// the demo track and on the benchmark city; the seconds of one load, with the target of half a
// second for the demo track, and the time of each load step printed after the table. The very
// first load (caches cold: shaders translated, textures read) is timed once and printed first;
// the figures are of the loads after it. Frame: the
// level runtime's frame with nothing moving (the fixed physics steps, the message groups, the
// camera, the view drawn), in microseconds per frame. Without headless GL the same runs on the
// dedicated server's world, which draws nothing, and says so. These are reports: there is no
// baseline doing the same work.
#include "model/mesh/mesh_services.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"

#include "bench/drawn_session.h"
#include "bench/ratio.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Made at first use and ended by main: the engine's own statics are gone by the time a static
// of this program would end.
std::unique_ptr<qzDrawnSession> g_session;

qzDrawnSession& TheSession() {
    if (!g_session) {
        g_session = std::make_unique<qzDrawnSession>("qz_session_bench");
    }
    return *g_session;
}

// One load as CREATESPGAME does it, and the level's first frame.
qzLevelRuntime* LoadOnce(const char16_t* script) {
    ReleaseRaceGame();
    StartScriptGame(script);
    qzLevelRuntime* level = qzDrawnSession::RunningLevel();
    if (level == nullptr) {
        return nullptr;
    }
    TheSession().Frame(level);
    return level;
}

void BM_DemoTrackLoad(benchmark::State& state) {
    TheSession();
    for (auto _ : state) {
        LoadOnce(u"Scripts\\Demo.qzScript");
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_DemoTrackLoad)->Unit(benchmark::kMillisecond);

void BM_BenchLevelLoad(benchmark::State& state) {
    TheSession();
    for (auto _ : state) {
        LoadOnce(u"Scripts\\Bench.qzScript");
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_BenchLevelLoad)->Unit(benchmark::kMillisecond);

void BM_IdleLevelFrame(benchmark::State& state) {
    qzLevelRuntime* level = LoadOnce(u"Scripts\\Demo.qzScript");
    if (level == nullptr) {
        state.SkipWithError("the demo track did not load");
        return;
    }
    for (auto _ : state) {
        TheSession().Frame(level);
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_IdleLevelFrame)->Unit(benchmark::kMicrosecond);

// The split of one load by step, printed after the table.
void PrintStepSplit(const char* name, const char16_t* script) {
    qzLevelRuntime* level = LoadOnce(script);
    if (level == nullptr) {
        std::printf("%s: the level did not load\n", name);
        return;
    }
    static const char* kSteps[] = {"open",      "collision",   "road networks",  "render meshes",
                                   "materials", "mesh groups", "placed objects", "close"};
    std::printf("%s load steps (ms):", name);
    for (int i = 0; i < qzLevelRuntime::kLoadStepCount; ++i) {
        std::printf(" %s %.2f%s", kSteps[i], level->StepSeconds()[i] * 1000.0,
                    i + 1 < qzLevelRuntime::kLoadStepCount ? "," : "\n");
    }
    ReleaseRaceGame();
}

}  // namespace

// The first load of the program, with every cache cold (shaders translated, textures read): what
// the player waits for after pressing Race once.
void PrintFirstLoad(const char* name, const char16_t* script) {
    TheSession();
    const auto started = std::chrono::steady_clock::now();
    const bool loaded = LoadOnce(script) != nullptr;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s first load to its first frame, caches cold: %.3f s%s\n", name, seconds,
                loaded ? "" : " (the level did not load)");
    ReleaseRaceGame();
}

int main(int argc, char** argv) {
    PrintFirstLoad("demo track", u"Scripts\\Demo.qzScript");
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"demo track load seconds", "BM_DemoTrackLoad", nullptr, qzRatio::kSeconds, 0.5},
         {"bench level load seconds", "BM_BenchLevelLoad", nullptr, qzRatio::kSeconds, 0},
         {"idle level frame microseconds", "BM_IdleLevelFrame", nullptr, qzRatio::kSeconds, 0,
          1e6}});
    PrintStepSplit("demo track", u"Scripts\\Demo.qzScript");
    PrintStepSplit("bench level", u"Scripts\\Bench.qzScript");
    g_session.reset();
    return result;
}
