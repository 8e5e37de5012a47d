// The race menu as a player meets it, on a virtual X server: during the demo race M opens the
// race menu over the race, which stands still under it; Return clicks its Continue and the race
// goes on; M again, then Escape, leaves the race for the front menu. tests/display/race_menu.sh
// sends the keys; tests/data/race_menu holds the start-up that makes the run repeatable (a fixed
// frame clock, the race driver at the player's wheel) and binds the same keys to the pictures:
// the race held just before M, the menu over it, and the race three seconds after Continue. The
// first two are compared, a quarter of the window on a side, with golden images (a few blocks
// may differ: how many frames the race stays held before M is the wall clock's choice). The race
// after Continue is not: the engine draws a random number every frame, so how long the menu
// stayed open changes the computer cars' race. The program is the test build's, so the way
// through runs under the address and leak sanitizers. Skips where the X tools are not installed.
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

// A SCREENSHOT file of the window, each 4 x 4 block averaged into one pixel.
bool ReadQuarterShot(const fs::path& path, std::vector<uint32_t>& small) {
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
    std::vector<uint32_t> sums(small.size() * 3, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t c = argb[size_t(y) * kWidth + x];
            uint32_t* sum = &sums[(size_t(y / kScale) * (kWidth / kScale) + x / kScale) * 3];
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
        }
    }
    constexpr uint32_t n = kScale * kScale;
    for (size_t i = 0; i < small.size(); ++i) {
        small[i] = 0xFF000000u | (sums[i * 3] / n) << 16 | (sums[i * 3 + 1] / n) << 8 |
                   sums[i * 3 + 2] / n;
    }
    return true;
}

// The front menu's title band, which stays the same from one visit to the next.
std::vector<uint32_t> TitleBand(const WindowShot& shot) {
    return {shot.argb.begin() + 50 * kWidth, shot.argb.begin() + 140 * kWidth};
}

TEST(QzRaceMenu, MenuKeyShowsTheRaceMenuOverTheHeldRaceReturnGoesOnEscapeLeaves) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool && command -v od",
             code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo, xdotool or od is not installed";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("qz_race_menu_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(QZ_DEMO_DATA_DIR, folder, fs::copy_options::recursive);
    for (const char* generated : {"ShaderCache", "Fonts/Cache"}) {
        fs::remove_all(folder / generated);
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("Shot")) {
            fs::remove(entry.path());
        }
    }
    fs::copy(fs::path(QZ_TEST_DATA_DIR) / "race_menu", folder,
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    const fs::path script = fs::path(QZ_TEST_DATA_DIR) / ".." / "display" / "race_menu.sh";
    const std::string output = RunShell(
        "cd '" + folder.string() + "' && timeout 1500 " + XvfbRun() + " sh '" + script.string() +
            "' '" QZ_X_CAPTURE "' '" QZ_BINARY_PATH "'; echo --- program; cat program.log",
        code);

    // The program ended by the front menu's Quit, with no sanitizer report.
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR: "), std::string::npos) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;

    // The race held, the race menu over it, and the race gone on after Continue.
    std::vector<uint32_t> shots[3];
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Shot%04d.TGA", i + 1);
        ASSERT_TRUE(ReadQuarterShot(folder / name, shots[i])) << name << "\n" << output;
    }
    ExpectGoldenImage(shots[0], kWidth / kScale, kHeight / kScale, "race_menu_held", 8);
    ExpectGoldenImage(shots[1], kWidth / kScale, kHeight / kScale, "race_menu_open", 8);
    EXPECT_NE(shots[1], shots[0]) << "M drew no menu";
    EXPECT_NE(shots[2], shots[1]) << "Return did not close the menu";
    EXPECT_NE(shots[2], shots[0]) << "the race did not go on after Continue";

    // Escape from the open menu went back to the front menu.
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
