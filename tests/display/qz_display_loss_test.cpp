// The display goes away under the running race: the virtual X server ends during the demo
// race's fly-by. The program says so, ends its main loop and shuts down in order (the level
// torn down before the program's static tables go), with no sanitizer report. The run is
// tests/display/play_by_keys.sh's with the whole-race start-up (tests/data/whole_race), whose
// R binding pictures the fly-by. Skips where the X tools are not installed.
#include "tests/display/play_by_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(QzDisplayLoss, TheRaceEndsInOrderWhenTheXServerGoes) {
    if (!KeyPlayToolsInstalled()) {
        GTEST_SKIP() << "Xvfb, xwininfo, xdotool or od is not installed";
    }
    const std::filesystem::path folder = KeyedRunFolder("qz_display_loss", "whole_race");
    const std::string output =
        PlayByKeys(folder, "WholeRace.cfg", {"key", "r", "log", "SCREENSHOT: Shot0002", "lose"});
    ExpectOrderlyEnd(output);
    EXPECT_NE(output.find("The display went away: the program ends"), std::string::npos) << output;
    RemoveKeyedRunFolder(folder);
}

}  // namespace
