// The demo's race as `make run` shows it, on a virtual X server: on the front menu R starts the
// demo race, the loading screen fills its bar, the track shows from behind the player's car with
// the cars on the start grid, the accelerate key drives the car down the road, Escape brings
// the front menu back, and a second R loads the race again. The window is captured at once,
// several times a second (tests/display/x_capture.cc), by tests/display/front_menu_race.sh,
// which drives the keys. The program is the test build's, so the second race and the way out
// run under the address and leak sanitizers. Skips where the X tools are not installed.
#include "tests/display/window_shot.h"
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Shot = WindowShot;

// A capture of the 800 x 600 window.
bool ReadShot(const fs::path& path, Shot& shot) {
    return ReadWindowShot(path, shot) && shot.width == 800 && shot.height == 600;
}

uint32_t Red(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
uint32_t Green(uint32_t argb) {
    return (argb >> 8) & 0xFF;
}
uint32_t Blue(uint32_t argb) {
    return argb & 0xFF;
}

// The loading screen's bar (340 to 356, from x = 300): the length of its filled, yellow part in
// the middle row, also while the screen fades out over the level; -1 for a picture without it
// (neither the front menu nor the track has that yellow there).
int LoadingBarLength(const Shot& shot) {
    int length = 0;
    for (uint32_t x = 300; x < 500; ++x) {
        const uint32_t c = shot.At(x, 345);
        length += Red(c) > 200 && Green(c) > 150 && Blue(c) < 100 ? 1 : 0;
    }
    return length > 0 ? length : -1;
}

TEST(QzFrontMenuRace, RaceLoadsTheTrackEscapeComesBackAndASecondRaceLoadsItAgain) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool && command -v od",
             code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo, xdotool or od is not installed";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("qz_front_race_" + std::to_string(::getpid()));
    CopyDemoData(folder);
    const fs::path script = fs::path(QZ_TEST_DATA_DIR) / ".." / "display" / "front_menu_race.sh";
    const std::string output = RunShell(
        "cd '" + folder.string() + "' && timeout 600 " + XvfbRun() + " sh '" + script.string() +
            "' '" QZ_X_CAPTURE "' '" QZ_BINARY_PATH "'; echo --- program; cat program.log",
        code);

    // The program ended by the front menu's Quit, with no sanitizer report (no leak after two
    // races).
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR: "), std::string::npos) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;

    Shot front[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ReadShot(folder / ("front" + std::to_string(i + 1) + ".ppm"), front[i]))
            << output;
    }
    EXPECT_EQ(TitleBand(front[1]), TitleBand(front[0])) << "Escape did not bring the menu back";
    EXPECT_EQ(TitleBand(front[2]), TitleBand(front[0])) << "Escape did not bring the menu back";

    bool barMoved = false;
    Shot level[2];
    for (int race = 1; race <= 2; ++race) {
        SCOPED_TRACE(race);
        // The captures from R to the first picture of the track: the loading screen's bar
        // only grows.
        std::vector<int> lengths;
        for (int n = 101; n < 900; ++n) {
            Shot shot;
            const fs::path path =
                folder / ("race" + std::to_string(race) + "-" + std::to_string(n) + ".ppm");
            if (!fs::exists(path)) {
                break;
            }
            if (ReadShot(path, shot) && LoadingBarLength(shot) > 0) {
                lengths.push_back(LoadingBarLength(shot));
            }
        }
        EXPECT_FALSE(lengths.empty()) << "no capture shows the loading screen";
        for (size_t i = 1; i < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], lengths[i - 1]);
            barMoved = barMoved || lengths[i] > lengths[i - 1];
        }
        ASSERT_TRUE(ReadShot(folder / ("level" + std::to_string(race) + ".ppm"), level[race - 1]))
            << output;
    }
    EXPECT_TRUE(barMoved) << "the loading bar never moved between two captures";
    // The track from the chase camera behind the player's red coupe on the grid, both times:
    // the sky above and the asphalt under the car. The captures follow the wall clock (the
    // computer cars may have left), so no capture of the race is compared whole with a stored
    // image.
    for (const Shot& shot : level) {
        const uint32_t sky = shot.At(400, 20);
        EXPECT_TRUE(Blue(sky) > 180 && Red(sky) > 100);
        const uint32_t road = shot.At(400, 470);
        EXPECT_TRUE(Red(road) > 40 && Red(road) < 110 && Green(road) < 110 && Blue(road) < 120);
    }

    // The accelerate key held after the start: the chase camera has followed the car down the
    // road, so the grass, road edges and markings around the car have moved on. Pixels beside
    // the car (which stays where the chase camera holds it) are counted where the two pictures
    // differ: about 8,500 after nine seconds of driving, while the computer car at the right
    // edge of the start view covers under 2,000 when it drives off alone.
    Shot drive;
    ASSERT_TRUE(ReadShot(folder / "drive1.ppm", drive)) << output;
    const auto differs = [](uint32_t a, uint32_t b) {
        return std::abs(static_cast<int>(Red(a)) - static_cast<int>(Red(b))) > 24 ||
               std::abs(static_cast<int>(Green(a)) - static_cast<int>(Green(b))) > 24 ||
               std::abs(static_cast<int>(Blue(a)) - static_cast<int>(Blue(b))) > 24;
    };
    int moved = 0;
    for (int y = 200; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if ((x < 260 || x >= 540) && differs(level[0].At(x, y), drive.At(x, y))) {
                ++moved;
            }
        }
    }
    EXPECT_GT(moved, 4000) << "the car did not move along the road";

    if (!::testing::Test::HasFailure() && std::getenv("QZ_KEEP_RACE_SHOTS") == nullptr) {
        fs::remove_all(folder);
    } else {
        std::printf("captures kept in %s\n", folder.c_str());
    }
}

}  // namespace
