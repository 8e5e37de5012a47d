// The demo's whole race as a player meets it, on a virtual X server: the front menu, R for Race,
// the loading screen, the start's fly-by, the countdown, a race of one lap, the results screen,
// Return (its Continue) for the replay under its controls, and Escape back to the front menu.
// tests/display/play_by_keys.sh sends the keys; tests/data/whole_race holds the start-up that makes
// the run repeatable (a fixed frame clock, one lap, the race driver at the player's wheel) and the
// key bindings that take a picture at fixed times after R and after W. Those pictures, a quarter of
// the window on a side, are compared exactly with golden images. The program is the test build's,
// so the whole path runs under the address and leak sanitizers. Skips where the X tools are not
// installed.
#include "tests/display/play_by_keys.h"
#include "tests/golden_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(QzWholeRace, FrontMenuRaceResultsReplayAndBackShowTheSamePicturesEveryRun) {
    if (!KeyPlayToolsInstalled()) {
        GTEST_SKIP() << "Xvfb, xwininfo, xdotool or od is not installed";
    }
    const std::filesystem::path folder = KeyedRunFolder("qz_whole_race", "whole_race");
    // R picks Race: the loading screen, the fly-by, the countdown and the race, whose pictures
    // RaceShots.cfg takes; the last shows the results screen. Return on it continues to the
    // replay, which ReplayShots.cfg pictures; Escape leaves it for the front menu.
    const std::string output =
        PlayByKeys(folder, "WholeRace.cfg",
                   {"key", "r", "log", "SCREENSHOT: Shot0005", "key", "Return", "log",
                    "SCREENSHOT: Shot0006", "key", "Escape", "front", "front2.ppm"});
    ExpectOrderlyEnd(output);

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
        ExpectGoldenImage(small, kSmallShotWidth, kSmallShotHeight, stages[i], 16);
    }
    ExpectFrontMenuBack(folder, output);
    RemoveKeyedRunFolder(folder);
}

}  // namespace
