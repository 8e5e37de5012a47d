// Visibility: what VISMAP costs, and what culling through its records saves.
//
// Computation: the demo track and the benchmark city, each loaded on the headless device and run
// through the steps VISMAP runs (the data's Vis.cfg, then the merge and the save): the whole
// time, and the share of it spent waiting for occlusion query results. One run each (a city run
// takes minutes), reported.
//
// Culling: the city with the records it just computed, from three fixed cameras (down a
// street, over the roofs, from a corner): one view's visibility pass and queueing (every listed
// entity asked, visible parts put into the material buckets), through the camera node's records
// against the frustum alone over every candidate. Counters give the objects queued per view on
// each side; the figure is the CPU time per view of records over frustum.
#include "bench/ratio.h"
#include "foundation/console.h"
#include "foundation/timer.h"
#include "render/pipeline/render_queue.h"
#include "tools/headless_level.h"
#include "video/camera.h"
#include "world/load/client_world.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_compute.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The batch run's own lines that say how far it is ("Generated", "Total", "Saving visdata",
// every 50th node, and what went wrong), on the terminal with the seconds since the program
// started: a city run takes minutes.
class ProgressLines : public qzConsoleOutput {
public:
    void Write(const qzSharedString& line) override {
        for (const char16_t* chatter :
             {u"Computing node", u"Counting node", u"Finished", u"Node has"}) {
            if (line.StartsWithNoCase(chatter)) {
                return;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        std::fprintf(stderr, "[%7.1f s] %s\n", seconds, line.NewNarrow().get());
    }

private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Loads the map and runs VISMAP's steps on it, printing the time and the wait; null (with a
// line) when that cannot be done here.
std::unique_ptr<qzHeadlessLevel> ComputeLevel(const std::string& map) {
    std::string error;
    const double waitedBefore = TotalVisQueryWaitSeconds();
    qzTimer timer;
    timer.Start();
    std::unique_ptr<qzHeadlessLevel> level = qzHeadlessLevel::Open(QZ_DATA_DIR, map, {}, error);
    if (level == nullptr) {
        std::printf("VISMAP %s: %s\n", map.c_str(), error.c_str());
        return nullptr;
    }
    const double loadSeconds = timer.Lap();
    if (!level->RunCommands(ReadVisSteps(fs::path(QZ_DATA_DIR) / "Vis.cfg"), error) ||
        !level->MergeAndSaveVis(error)) {
        std::printf("VISMAP %s: %s\n", map.c_str(), error.c_str());
        return nullptr;
    }
    const double seconds = timer.Lap();
    const double waited = TotalVisQueryWaitSeconds() - waitedBefore;
    std::printf(
        "VISMAP %s: %zu nodes, %zu candidates: %.2f s after a load of %.2f s, %.2f s "
        "(%.0f%%) of it waiting for query results\n",
        map.c_str(), level->Scene()->visNodes.size(), level->Scene()->candidates.size(), seconds,
        loadSeconds, waited, 100.0 * waited / seconds);
    qz_bench::PrintFigure(("VISMAP " + map + " seconds").c_str(), {seconds}, true, 0, "run");
    qz_bench::PrintFigure(("VISMAP " + map + " share waiting for queries").c_str(),
                          {waited / seconds}, true, 0, "run");
    std::fflush(stdout);
    return level;
}

qzHeadlessLevel* g_city = nullptr;

void CityCameras(qzCamera (&cameras)[3]) {
    const float aspect = 800.0f / 600.0f;
    AimCamera(cameras[0], {0.0f, 60.0f, 0.0f}, {0.0f, 40.0f, -4000.0f}, aspect);
    AimCamera(cameras[1], {0.0f, 2500.0f, 4000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
    AimCamera(cameras[2], {-9000.0f, 400.0f, -7000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
}

void CityCull(benchmark::State& state, bool throughRecords) {
    if (g_city == nullptr) {
        state.SkipWithError("the city's visibility was not computed");
        return;
    }
    qzRacingScene* scene = g_city->Scene();
    const uint8_t enabled = scene->visEnabled;
    scene->visEnabled = throughRecords ? 1 : 0;
    qzCamera cameras[3];
    CityCameras(cameras);
    qzRenderQueue queue;
    int64_t objects = 0;
    for (auto _ : state) {
        for (qzCamera& camera : cameras) {
            g_city->World()->CollectVisibleInRegion(&camera, 1, 31, 0, &queue);
            objects += static_cast<int64_t>(queue.visibleEntities.size());
        }
    }
    scene->visEnabled = enabled;
    state.counters["objects_per_view"] = benchmark::Counter(
        static_cast<double>(objects) / (3.0 * static_cast<double>(state.iterations())));
}

void BM_CityCullThroughRecords(benchmark::State& state) {
    CityCull(state, true);
}
BENCHMARK(BM_CityCullThroughRecords)->Unit(benchmark::kMicrosecond);

void BM_CityCullFrustumOnly(benchmark::State& state) {
    CityCull(state, false);
}
BENCHMARK(BM_CityCullFrustumOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_Console.AddSink(new ProgressLines);
    ComputeLevel("Demo");
    std::unique_ptr<qzHeadlessLevel> city = ComputeLevel("Bench");
    g_city = city.get();
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"city cull through records over frustum alone", "BM_CityCullThroughRecords",
          "BM_CityCullFrustumOnly", qzRatio::kTime, 0},
         {"city cull through records us per view", "BM_CityCullThroughRecords", nullptr,
          qzRatio::kSeconds, 0, 1e6 / 3},
         {"city cull by frustum us per view", "BM_CityCullFrustumOnly", nullptr, qzRatio::kSeconds,
          0, 1e6 / 3}});
    g_city = nullptr;
    city.reset();
    return result;
}
