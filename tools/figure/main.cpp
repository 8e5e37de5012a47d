// Builds the demo data set's animated figure: its skeleton, skinned body and two
// animations, into the folder given as the argument.
#include "tools/demo_figure.h"
#include "tools/sound_writers.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <figure folder>\n", argv[0]);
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
    return 0;
}
