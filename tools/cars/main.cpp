// Builds the demo data set's two car types ("Vehicles\Runner" and "Vehicles\Hauler": chassis
// meshes, cache files, camera views, engine and horn sounds) and the demo tram ("Models\Tram_*"
// and "Audio\TramEngine.WAV") with the engine's own writers. The data folder is the argument;
// the description files are already there as text.
#include "foundation/property_list.h"
#include "tools/demo_cars.h"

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
    for (const char* type : {"Runner", "Hauler"}) {
        std::filesystem::create_directories(folder / "Vehicles" / type, error);
    }
    std::filesystem::create_directories(folder / "Models", error);
    std::filesystem::create_directories(folder / "Audio", error);
    std::filesystem::create_directories(folder / "Textures", error);
    // The data folder is read (the chassis meshes, to measure them) and written.
    std::filesystem::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot enter %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string writeFolder = folder.string() + "\\";
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(writeFolder.c_str()), true);
    std::string failed;
    if (!WriteDemoCars(failed)) {
        std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], failed.c_str(), argv[1]);
        return 1;
    }
    return 0;
}
