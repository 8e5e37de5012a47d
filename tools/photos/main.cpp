// Builds the demo photos into the folder given as the argument ("Photos").
#include "tools/demo_photos.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <photos folder>\n", argv[0]);
        return 2;
    }
    std::string failed;
    if (!WriteDemoPhotos(argv[1], failed)) {
        std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], failed.c_str(), argv[1]);
        return 1;
    }
    return 0;
}
