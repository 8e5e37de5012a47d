// Builds the demo menus' pictures into the folder given as the argument ("Menu/Images").
#include "tools/demo_menu_images.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <menu images folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::string failed;
    if (!WriteDemoMenuImages(argv[1], failed)) {
        std::fprintf(stderr, "%s: could not write %s into %s\n", argv[0], failed.c_str(), argv[1]);
        return 1;
    }
    return 0;
}
