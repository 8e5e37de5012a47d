// The pedestrian tests' data folder: a fresh folder, the current one while a test runs, with
// the demo's pedestrian type written into it under any name.
#pragma once

#include "foundation/shared_string.h"
#include "tools/demo_pedestrians.h"
#include "tools/sound_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace ped_test {

// A fresh data folder for one test, the current folder while it runs.
class DataFolder {
public:
    DataFolder() {
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_peds_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    ~DataFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories((folder_ / path).parent_path());
        ASSERT_TRUE(WriteFileBytes((folder_ / path).string(), bytes));
    }
    // The demo's "Walker" under another folder name.
    void WriteWalker(const std::string& name) const {
        for (const auto& [path, bytes] : DemoPedestrianFiles()) {
            Write("Pedestrians/" + name + path.substr(path.find('/')), bytes);
        }
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

inline std::string Narrow(const qzSharedString& text) {
    return std::string(text.NewNarrow().get());
}

}  // namespace ped_test
