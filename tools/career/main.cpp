// Writes the demo data set's career data files (tools/demo_career.h) into the data folder given
// as the argument.
#include "tools/data_writer_main.h"
#include "tools/demo_career.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool WriteCareerFiles(const std::string& folder, std::string& failed) {
    int count = 0;
    const qzDemoCareerFile* files = DemoCareerFiles(count);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path path = std::filesystem::path(folder) / files[i].fileName;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out << files[i].text;
        out.close();
        if (!out) {
            failed = path.string();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return RunDataWriter(argc, argv, &WriteCareerFiles);
}
