// The display goes away under the running race: the virtual X server ends during the demo
// race's fly-by. The program says so, ends its main loop and shuts down in order (the level
// torn down before the program's static tables go), with no sanitizer report. The run is
// tests/display/play_by_keys.sh's with the whole-race start-up (tests/data/whole_race), whose
// R binding pictures the fly-by. Skips where the X tools are not installed.
//
// The leak checker stops every thread at exit to scan them; when the X server has gone, the GL
// driver's threads may still be ending then, and the checker's own tracer can crash on one
// ("Tracer caught signal"), which fails the exit status without any finding about the program.
// Such a run is played once more; a leak report or any other fault still fails the test.
#include "tests/display/play_by_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(QzDisplayLoss, TheRaceEndsInOrderWhenTheXServerGoes) {
    if (!KeyPlayToolsInstalled()) {
        GTEST_SKIP() << "Xvfb, xwininfo, xdotool or od is not installed";
    }
    const std::filesystem::path folder = KeyedRunFolder("qz_display_loss", "whole_race");
    auto play = [&folder] {
        return PlayByKeys(folder, "WholeRace.cfg",
                          {"key", "r", "log", "SCREENSHOT: Shot0002", "lose"});
    };
    std::string output = play();
    if (output.find("Tracer caught signal") != std::string::npos &&
        output.find("LeakSanitizer has encountered a fatal error") != std::string::npos) {
        std::printf("the leak checker's tracer crashed at exit; playing the run once more\n");
        output = play();
    }
    ExpectOrderlyEnd(output);
    EXPECT_NE(output.find("The display went away: the program ends"), std::string::npos) << output;
    RemoveKeyedRunFolder(folder);
}

}  // namespace
