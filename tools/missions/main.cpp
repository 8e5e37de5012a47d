// Writes the demo data set's mission scripts (tools/demo_missions.h) and the language table with
// their texts (tools/demo_language.h) into the data folder given as the argument.
#include "tools/demo_language.h"
#include "tools/demo_missions.h"
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>

// The missions come from one table: each entry's build() yields a script's bytes, which go to its
// file name under the data folder, and the language table follows once the scripts are out. The
// first failure ends the run with status 1 and leaves the files already written in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path data = argv[1];
    int32_t count = 0;
    const qzDemoMission* missions = DemoMissions(count);
    for (int32_t i = 0; i < count; ++i) {
        const std::filesystem::path path = data / missions[i].fileName;
        std::error_code error;
        // The error is not looked at here: without the folder the write below fails, and that
        // reports the path.
        std::filesystem::create_directories(path.parent_path(), error);
        const std::vector<uint8_t> bytes = missions[i].build();
        // An empty result counts as a failed build, so no empty script is written.
        if (bytes.empty() || !WriteFileBytes(path.string(), bytes)) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], path.string().c_str());
            return 1;
        }
    }
    const std::filesystem::path language = data / "Misc" / "English.QZL";
    std::error_code error;
    std::filesystem::create_directories(language.parent_path(), error);
    if (!WriteFileBytes(language.string(), DemoLanguageTable())) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], language.string().c_str());
        return 1;
    }
    return 0;
}
