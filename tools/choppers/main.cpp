// Builds the helicopter types' demo data (tools/demo_choppers.h): "Choppers\Gunship" with its
// body, engine sound, description and camera. The data folder is the argument.
#include "foundation/property_list.h"
#include "tools/demo_choppers.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], error);
    // The model writer writes under the write folder, named the engine's way.
    const std::string writeFolder = folder.string() + "\\";
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(writeFolder.c_str()), true);
    std::string failed;
    if (!WriteDemoChopperFiles(folder.string(), failed)) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
