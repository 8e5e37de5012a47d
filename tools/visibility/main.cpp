// Writes the demo track's visibility file "Maps\Demo.QZV" into the data folder (the argument):
// the track loaded on a headless device, its nodes made and computed by the steps of the data's
// Vis.cfg, merged and saved, as VISMAP does in the game. Without headless GL it says so and
// writes nothing: the race then culls by the frustum alone.
#include "tools/headless_level.h"

#include "foundation/timer.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_compute.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path data = fs::absolute(argv[1]);
    const fs::path target = data / "Maps" / "Demo.QZV";
    std::string error;
    std::unique_ptr<qzHeadlessLevel> level = qzHeadlessLevel::Open(data, "Demo", {}, error);
    if (level == nullptr) {
        std::error_code stale;
        fs::remove(target, stale);
        std::printf("%s: %s; Maps\\Demo.QZV is not made and the race culls by the frustum alone\n",
                    argv[0], error.c_str());
        return 0;
    }
    qzTimer timer;
    timer.Start();
    if (!level->RunCommands(ReadVisSteps(data / "Vis.cfg"), error) ||
        !level->MergeAndSaveVis(error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::error_code failed;
    fs::copy_file(level->SavedVisFile(), target, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        std::fprintf(stderr, "%s: could not write %s: %s\n", argv[0], target.string().c_str(),
                     failed.message().c_str());
        return 1;
    }
    std::printf("Maps\\Demo.QZV: %zu nodes in %.1f s, %.1f s of it waiting for query results\n",
                level->Scene()->visNodes.size(), timer.Lap(), TotalVisQueryWaitSeconds());
    return 0;
}
