// Writes the demo data set's career data files (tools/demo_career.h) into the data folder given
// as the argument.
#include "tools/demo_career.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path data = argv[1];
    int count = 0;
    const qzDemoCareerFile* files = DemoCareerFiles(count);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path path = data / files[i].fileName;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out << files[i].text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], path.string().c_str());
            return 1;
        }
    }
    return 0;
}
