// The race menu as a player meets it, on a virtual X server: during the demo race M opens the
// race menu over the race, which stands still under it; Return clicks its Continue and the race
// goes on; M again, then L (its Leave race), leaves the race for the front menu.
// tests/display/play_by_keys.sh sends the keys; tests/data/race_menu holds the start-up that
// makes the run repeatable (a fixed frame clock, the race driver at the player's wheel) and binds
// the same keys to the pictures: the race held just before M, the menu over it, and the race
// three seconds after Continue. The first two are compared, a quarter of the window on a side,
// with golden images (a few blocks may differ: how many frames the race stays held before M is
// the wall clock's choice). The race after Continue is not: the engine draws a random number
// every frame, so how long the menu stayed open changes the computer cars' race. The program is
// the test build's, so the way through runs under the address and leak sanitizers. Skips where
// the X tools are not installed.
#include "tests/display/play_by_keys.h"
#include "tests/golden_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(QzRaceMenu, MenuKeyShowsTheRaceMenuOverTheHeldRaceReturnGoesOnLeaveRaceLeaves) {
    if (!KeyPlayToolsInstalled()) {
        GTEST_SKIP() << "Xvfb, xwininfo, xdotool or od is not installed";
    }
    const std::filesystem::path folder = KeyedRunFolder("qz_race_menu", "race_menu");
    // R: the race, held a few seconds after GO (Shot0001); M opens the race menu over it
    // (Shot0002); Return clicks Continue and the race goes on (Shot0003); M again (Shot0004),
    // and L, the menu's Leave race, goes back to the front menu.
    const std::string output =
        PlayByKeys(folder, "RaceMenu.cfg", {"key", "r",      "log",   "SCREENSHOT: Shot0001",
                                            "key", "m",      "log",   "SCREENSHOT: Shot0002",
                                            "key", "Return", "log",   "SCREENSHOT: Shot0003",
                                            "key", "m",      "log",   "SCREENSHOT: Shot0004",
                                            "key", "l",      "front", "front2.ppm"});
    ExpectOrderlyEnd(output);

    // The race held, the race menu over it, and the race gone on after Continue.
    std::vector<uint32_t> shots[3];
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Shot%04d.TGA", i + 1);
        ASSERT_TRUE(ReadSmallShot(folder / name, shots[i])) << name << "\n" << output;
    }
    ExpectGoldenImage(shots[0], kSmallShotWidth, kSmallShotHeight, "race_menu_held", 8);
    ExpectGoldenImage(shots[1], kSmallShotWidth, kSmallShotHeight, "race_menu_open", 8);
    EXPECT_NE(shots[1], shots[0]) << "M drew no menu";
    EXPECT_NE(shots[2], shots[1]) << "Return did not close the menu";
    EXPECT_NE(shots[2], shots[0]) << "the race did not go on after Continue";

    ExpectFrontMenuBack(folder, output);
    RemoveKeyedRunFolder(folder);
}

}  // namespace
