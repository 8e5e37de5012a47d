// Writes the demo levels' world files through the world file writer: "Maps\Demo.QZW", the demo
// track, and "Maps\Bench.QZW", the benchmark city (tools/demo_worlds.h), with the demo track's
// minimap picture "Maps\Demo.QZT" (tools/demo_map.h), its sky set and rain texture
// (tools/demo_environment.h), its landscape and bushes (tools/demo_terrain.h), and its props'
// files (tools/demo_props.h). The data folder is the argument.
#include "tools/demo_environment.h"

#include "foundation/property_list.h"
#include "tools/demo_map.h"
#include "tools/demo_props.h"
#include "tools/demo_terrain.h"
#include "tools/demo_worlds.h"
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path maps = std::filesystem::path(argv[1]) / "Maps";
    std::error_code error;
    std::filesystem::create_directories(maps, error);
    // The data's track asks for the landscape and the bushes round it; the tests' own copies of
    // the track leave them out unless they write the terrain's maps too. Its sun comes with the
    // missions that race on it.
    TestWorld demo = DemoRaceTrackWorld();
    AddDemoLandscape(demo);
    if (!WriteFileBytes((maps / "Demo.QZW").string(), EncodeWorld(demo)) ||
        !WriteFileBytes((maps / "Demo.QZT").string(),
                        TextureFileFromImage(DemoMapImage(demo, 208, 96))) ||
        !WriteFileBytes((maps / "Bench.QZW").string(), EncodeWorld(BenchLevelWorld()))) {
        std::fprintf(stderr, "%s: could not write the world files into %s\n", argv[0],
                     maps.string().c_str());
        return 1;
    }
    // The model writer writes under the write folder, named the engine's way.
    const std::string writeFolder = std::filesystem::absolute(argv[1], error).string() + "\\";
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(writeFolder.c_str()), true);
    std::string failed;
    if (!WriteDemoSkySet(argv[1], failed) || !WriteDemoTerrain(argv[1], failed) ||
        !WriteDemoPropFiles(argv[1], failed)) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
