// The game session: loading a level and running its frame, headless (the dedicated server's
// world: collision and road networks; no video device).
//
// Load: from CREATESPGAME's start (a fresh game, 33 slots) to the level started and its first
// frame run, on the demo track and on the benchmark city; the seconds of one load, reported with
// the target of half a second for the demo track, and the time of each load step. Frame: the
// level runtime's frame with nothing moving (the fixed physics steps, the message groups, the
// camera), in microseconds per frame. These are reports: there is no baseline doing the same.
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "model/physics/physics_library.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tools/demo_missions.h"
#include "tools/demo_worlds.h"
#include "tools/sound_writers.h"
#include "tools/world_file_writer.h"

#include "bench/ratio.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The demo track, the benchmark city and their missions in a temporary data folder.
class DataFolder {
public:
    DataFolder() {
        folder_ = std::filesystem::temp_directory_path() / "qz_session_bench";
        std::filesystem::create_directories(folder_ / "Maps");
        WriteFileBytes((folder_ / "Maps" / "Demo.QZW").string(), EncodeWorld(DemoTrackWorld()));
        WriteFileBytes((folder_ / "Maps" / "Bench.QZW").string(), EncodeWorld(BenchLevelWorld()));
        int32_t count = 0;
        const qzDemoMission* missions = DemoMissions(count);
        for (int32_t i = 0; i < count; ++i) {
            const std::filesystem::path path = folder_ / missions[i].fileName;
            std::filesystem::create_directories(path.parent_path());
            WriteFileBytes(path.string(), missions[i].build());
        }
        source_ = std::make_unique<qzDirectoryFS>(
            qzSharedString::FromNarrow((folder_.string() + "/").c_str()));
        MountFileSystem(source_.get(), true);
        RegisterPhysics();
    }
    ~DataFolder() {
        ReleaseRaceGame();
        ShutdownPhysics();
        source_.reset();
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<qzDirectoryFS> source_;
};

DataFolder& Data() {
    static DataFolder data;
    return data;
}

// One load as CREATESPGAME does it, and the level's first frame.
void LoadOnce(const char16_t* script) {
    ReleaseRaceGame();
    StartScriptGame(script);
    qzGameRoot* root = CurrentGameRoot();
    if (root != nullptr && root->Level() != nullptr) {
        root->Level()->Update(1.0f / 60.0f);
        root->Level()->Render();
    }
}

void BM_DemoTrackLoad(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        LoadOnce(u"Scripts\\Demo.qzScript");
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_DemoTrackLoad)->Unit(benchmark::kMillisecond);

void BM_BenchLevelLoad(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        LoadOnce(u"Scripts\\Bench.qzScript");
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_BenchLevelLoad)->Unit(benchmark::kMillisecond);

void BM_IdleLevelFrame(benchmark::State& state) {
    Data();
    LoadOnce(u"Scripts\\Demo.qzScript");
    qzLevelRuntime* level = CurrentGameRoot()->Level();
    for (auto _ : state) {
        level->Update(1.0f / 60.0f);
        level->Render();
    }
    ReleaseRaceGame();
}
BENCHMARK(BM_IdleLevelFrame)->Unit(benchmark::kMicrosecond);

// The split of one load by step, printed after the table.
void PrintStepSplit(const char* name, const char16_t* script) {
    LoadOnce(script);
    qzGameRoot* root = CurrentGameRoot();
    if (root == nullptr || root->Level() == nullptr) {
        std::printf("%s: the level did not load\n", name);
        return;
    }
    static const char* kSteps[] = {"open",   "collision", "road networks", "render meshes",
                                   "materials", "mesh groups", "placed objects", "close"};
    std::printf("%s load steps (ms):", name);
    for (int i = 0; i < qzLevelRuntime::kLoadStepCount; ++i) {
        std::printf(" %s %.2f%s", kSteps[i], root->Level()->StepSeconds()[i] * 1000.0,
                    i + 1 < qzLevelRuntime::kLoadStepCount ? "," : "\n");
    }
    ReleaseRaceGame();
}

}  // namespace

int main(int argc, char** argv) {
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"demo track load seconds", "BM_DemoTrackLoad", nullptr, qzRatio::kSeconds, 0.5},
         {"bench level load seconds", "BM_BenchLevelLoad", nullptr, qzRatio::kSeconds, 0},
         {"idle level frame microseconds", "BM_IdleLevelFrame", nullptr, qzRatio::kSeconds, 0,
          1e6}});
    PrintStepSplit("demo track", u"Scripts\\Demo.qzScript");
    PrintStepSplit("bench level", u"Scripts\\Bench.qzScript");
    return result;
}
