// The demo's whole race as a player meets it, on a virtual X server: the front menu, R for Race,
// the loading screen, the start's fly-by, the countdown, a race of one lap, the results menu, W
// for the replay, and Escape back to the front menu. tests/display/whole_race.sh sends the keys;
// tests/data/whole_race holds the start-up that makes the run repeatable (a fixed frame clock,
// one lap, the race driver at the player's wheel) and the key bindings that take a picture at
// fixed times after R and after W. Those pictures, a quarter of the window on a side, are
// compared exactly with golden images. The program is the test build's, so the whole path runs
// under the address and leak sanitizers. Skips where the X tools are not installed.
#include "platform/image/image_coding.h"
#include "tests/display/window_shot.h"
#include "tests/golden_image.h"
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 800, kHeight = 600, kScale = 4;

// A SCREENSHOT file of the 800 x 600 window, each 4 x 4 block of it averaged into one pixel.
bool ReadSmallShot(const fs::path& path, std::vector<uint32_t>& small) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    if (!qz::platform::DecodeImageBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), width, height, argb) ||
        width != kWidth || height != kHeight) {
        return false;
    }
    small.assign(size_t(kWidth / kScale) * (kHeight / kScale), 0);
    for (uint32_t y = 0; y < kHeight / kScale; ++y) {
        for (uint32_t x = 0; x < kWidth / kScale; ++x) {
            uint32_t sum[3] = {};
            for (uint32_t dy = 0; dy < kScale; ++dy) {
                for (uint32_t dx = 0; dx < kScale; ++dx) {
                    const uint32_t c = argb[size_t(y * kScale + dy) * kWidth + x * kScale + dx];
                    sum[0] += (c >> 16) & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += c & 0xFF;
                }
            }
            constexpr uint32_t n = kScale * kScale;
            small[size_t(y) * (kWidth / kScale) + x] =
                0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    }
    return true;
}

TEST(QzWholeRace, FrontMenuRaceResultsReplayAndBackShowTheSamePicturesEveryRun) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool && command -v od",
             code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo, xdotool or od is not installed";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("qz_whole_race_" + std::to_string(::getpid()));
    CopyDemoData(folder);
    fs::copy(fs::path(QZ_TEST_DATA_DIR) / "whole_race", folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path script = fs::path(QZ_TEST_DATA_DIR) / ".." / "display" / "whole_race.sh";
    const std::string output = RunShell(
        "cd '" + folder.string() + "' && timeout 1400 " + XvfbRun() + " sh '" + script.string() +
            "' '" QZ_X_CAPTURE "' '" QZ_BINARY_PATH "'; echo --- program; cat program.log",
        code);

    // The program ended by the front menu's Quit, with no sanitizer report.
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR: "), std::string::npos) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;

    const char* const stages[] = {"whole_race_loading",   "whole_race_flyby",
                                  "whole_race_countdown", "whole_race_racing",
                                  "whole_race_results",   "whole_race_replay"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(stages[i]);
        char name[32];
        std::snprintf(name, sizeof name, "Shot%04d.TGA", i + 1);
        std::vector<uint32_t> small;
        ASSERT_TRUE(ReadSmallShot(folder / name, small)) << output;
        // Texts on the menus and the HUD fade by the menus' own clock, which follows the wall
        // clock even when the frame clock is fixed: a picture may differ by a few pixels of text.
        ExpectGoldenImage(small, kWidth / kScale, kHeight / kScale, stages[i], 16);
    }

    // Escape in the replay went back to the front menu.
    WindowShot front[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ReadWindowShot(folder / ("front" + std::to_string(i + 1) + ".ppm"), front[i]))
            << output;
        ASSERT_EQ(front[i].width * front[i].height, kWidth * kHeight);
    }
    EXPECT_EQ(TitleBand(front[1]), TitleBand(front[0])) << "the front menu did not come back";

    if (!::testing::Test::HasFailure() && std::getenv("QZ_KEEP_RACE_SHOTS") == nullptr) {
        fs::remove_all(folder);
    } else {
        std::printf("captures kept in %s\n", folder.c_str());
    }
}

}  // namespace
