// Builds the demo data set's compiled scripts (see tools/demo_scripts.h) into the folder given
// as the argument.
#include "mission/script/builtin_script_nodes.h"
#include "tools/demo_scripts.h"
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>

// Registers the built-in script nodes, then builds each script of the table as an image and writes
// the image's bytes into the folder. The first script that fails to build or to be written ends
// the run with status 1; those before it stay.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Scripts folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    RegisterBuiltinScriptNodes();
    int32_t count = 0;
    const qzDemoScript* scripts = DemoScripts(count);
    for (int32_t i = 0; i < count; ++i) {
        qzScriptImageFile image = scripts[i].build();
        // A failed build carries its reason in the image, so that text is reported and nothing is
        // written for the script.
        if (!image.buildError.empty()) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], scripts[i].fileName,
                         image.buildError.c_str());
            return 1;
        }
        if (!WriteFileBytes((folder / scripts[i].fileName).string(), image.Write())) {
            std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], scripts[i].fileName,
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
