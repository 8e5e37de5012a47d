// A fresh folder for one test, made the current folder (the data folder) and the write folder
// (variable `WritePath`) while the test runs; both are restored and the folder removed after.
#pragma once

#include "foundation/property_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_test_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        previousWritePath_ = g_Variables.Get(u"WritePath").Text();
    }

    void TearDown() override {
        g_Variables.Set(u"WritePath", previousWritePath_, true);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // Points `WritePath` at a sub-folder, written as the engine writes folders: with a
    // trailing backslash.
    std::filesystem::path UseWriteFolder(const std::string& name) {
        std::string engine = (folder_ / name).string() + "\\";
        g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(engine.c_str()), true);
        return folder_ / name;
    }

    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path folder_;

private:
    std::filesystem::path previous_;
    qzSharedString previousWritePath_;
};
