// The display tests that play the demo by keys (tests/display/play_by_keys.sh): the folder they
// run in, the run itself, the checks of its end, and the pictures the program takes of itself.
//
//     const fs::path folder = KeyedRunFolder("qz_whole_race", "whole_race");
//     const std::string output = PlayByKeys(folder, "WholeRace.cfg", {"key", "r", ...});
//     ExpectOrderlyEnd(output);
//     std::vector<uint32_t> small;
//     ReadSmallShot(folder / "Shot0001.TGA", small);   // 200 x 150, compared with a golden
#pragma once

#include "platform/image/image_coding.h"
#include "tests/display/window_shot.h"
#include "tests/run_shell.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

// The program's window and the small pictures made of its screenshots.
inline constexpr uint32_t kShotWidth = 800, kShotHeight = 600, kShotScale = 4;
inline constexpr uint32_t kSmallShotWidth = kShotWidth / kShotScale;
inline constexpr uint32_t kSmallShotHeight = kShotHeight / kShotScale;

// Whether the X tools the script needs are installed.
inline bool KeyPlayToolsInstalled() {
    int code = 0;
    RunShell("command -v Xvfb && command -v xwininfo && command -v xdotool && command -v od", code);
    return code == 0;
}

// A fresh copy of the demo data for one run, with the test's own files of tests/data/<fixture>.
inline std::filesystem::path KeyedRunFolder(const std::string& name, const char* fixture) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    CopyDemoData(folder);
    fs::copy(fs::path(QZ_TEST_DATA_DIR) / fixture, folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return folder;
}

// Runs the program in `folder` with its start-up file and the script's steps; what the script
// printed, then the program's log.
inline std::string PlayByKeys(const std::filesystem::path& folder, const char* start,
                              std::initializer_list<const char*> steps) {
    const std::filesystem::path script =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / "display" / "play_by_keys.sh";
    std::string command = "cd '" + folder.string() + "' && timeout 1400 sh '" + script.string() +
                          "' '" QZ_X_CAPTURE "' '" QZ_BINARY_PATH "' '" + start + "'";
    for (const char* step : steps) {
        command += " '" + std::string(step) + "'";
    }
    int code = 0;
    return RunShell(command + "; echo --- program; cat program.log", code);
}

// The program ended with exit status 0 through its shut-down, with no sanitizer report, and
// no step of the script waited in vain.
inline void ExpectOrderlyEnd(const std::string& output) {
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR: "), std::string::npos) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
}

// A SCREENSHOT file of the 800 x 600 window, each 4 x 4 block of it averaged into one pixel.
inline bool ReadSmallShot(const std::filesystem::path& path, std::vector<uint32_t>& small) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    if (!qz::platform::DecodeImageBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), width, height, argb) ||
        width != kShotWidth || height != kShotHeight) {
        return false;
    }
    small.assign(size_t(kSmallShotWidth) * kSmallShotHeight, 0);
    for (uint32_t y = 0; y < kSmallShotHeight; ++y) {
        for (uint32_t x = 0; x < kSmallShotWidth; ++x) {
            uint32_t sum[3] = {};
            for (uint32_t dy = 0; dy < kShotScale; ++dy) {
                for (uint32_t dx = 0; dx < kShotScale; ++dx) {
                    const uint32_t c =
                        argb[size_t(y * kShotScale + dy) * kShotWidth + x * kShotScale + dx];
                    sum[0] += (c >> 16) & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += c & 0xFF;
                }
            }
            constexpr uint32_t n = kShotScale * kShotScale;
            small[size_t(y) * kSmallShotWidth + x] =
                0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    }
    return true;
}

// Escape (or the race menu's Leave race) went back to the front menu: its title band in the
// capture after the run matches the one before it.
inline void ExpectFrontMenuBack(const std::filesystem::path& folder, const std::string& output) {
    WindowShot front[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ReadWindowShot(folder / ("front" + std::to_string(i + 1) + ".ppm"), front[i]))
            << output;
        ASSERT_EQ(front[i].width * front[i].height, kShotWidth * kShotHeight);
    }
    EXPECT_EQ(TitleBand(front[1]), TitleBand(front[0])) << "the front menu did not come back";
}

// The run's folder goes unless the test failed or QZ_KEEP_RACE_SHOTS is set.
inline void RemoveKeyedRunFolder(const std::filesystem::path& folder) {
    if (!::testing::Test::HasFailure() && std::getenv("QZ_KEEP_RACE_SHOTS") == nullptr) {
        std::filesystem::remove_all(folder);
    } else {
        std::printf("captures kept in %s\n", folder.c_str());
    }
}
