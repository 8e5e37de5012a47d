// Builds the demo data set's animated figures: the walker's skeleton, skinned body and two
// animations into the first folder given, and the seated driver's into the second, with the
// rest of the driver's character type (its cache file beside the folder, its cameras, sounds
// and attack files in it), and the pedestrian types into the third.
#include "tools/demo_characters.h"
#include "tools/demo_figure.h"
#include "tools/demo_pedestrians.h"
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <figure folder> <driver folder> <pedestrians folder>\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!WriteFileBytes((folder / "Body.QZSK").string(), DemoFigureSkeleton()) ||
        !WriteFileBytes((folder / "Body.QZM").string(), EncodeSkinnedMesh(DemoFigureBody())) ||
        !WriteFileBytes((folder / "Walk.QZA").string(), DemoWalkAnimation()) ||
        !WriteFileBytes((folder / "Wave.QZA").string(), DemoWaveAnimation())) {
        std::fprintf(stderr, "%s: could not write the figure into %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::filesystem::path driver = argv[2];
    std::filesystem::create_directories(driver, error);
    bool written =
        WriteFileBytes((driver / "Body.QZSK").string(), EncodeSkeleton(DemoDriverBones(), 3)) &&
        WriteFileBytes((driver / "Body.QZM").string(), EncodeSkinnedMesh(DemoDriverBody()));
    for (const auto& [name, bytes] : DemoDriverAnimations()) {
        written = written && WriteFileBytes((driver / name).string(), bytes);
    }
    for (const auto& [path, bytes] : DemoCharacterFiles()) {
        written = written && WriteFileBytes((driver.parent_path() / path).string(), bytes);
    }
    if (!written) {
        std::fprintf(stderr, "%s: could not write the driver into %s\n", argv[0], argv[2]);
        return 1;
    }
    const std::filesystem::path pedestrians = argv[3];
    for (const auto& [path, bytes] : DemoPedestrianFiles()) {
        std::filesystem::create_directories((pedestrians / path).parent_path(), error);
        if (!WriteFileBytes((pedestrians / path).string(), bytes)) {
            std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], path.c_str(),
                         argv[3]);
            return 1;
        }
    }
    return 0;
}
