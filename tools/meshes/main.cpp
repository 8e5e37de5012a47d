// Builds the demo data set's meshes ("Meshes\Car.QZM", "Meshes\Ground.QZM", "Meshes\Prop.QZM",
// "Meshes\Sky.QZM" and the models of "Models\"), and the garage the garage preview shows, with the
// engine's own model writer. The data folder is the argument.
#include "foundation/property_list.h"
#include "tools/demo_garage.h"
#include "tools/demo_meshes.h"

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
    std::filesystem::create_directories(folder / "Meshes", error);
    std::filesystem::create_directories(folder / "Models", error);
    // The writer writes under the write folder, named the engine's way: a trailing backslash.
    const std::string writeFolder = folder.string() + "\\";
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(writeFolder.c_str()), true);
    std::string failed;
    if (!WriteDemoMeshes(failed) || !WriteDemoGarage(folder.string(), failed)) {
        std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], failed.c_str(), argv[1]);
        return 1;
    }
    return 0;
}
