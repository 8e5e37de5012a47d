// The demo as a new user meets it, on a virtual X server: the real program on a copy of the demo
// data set. The console opens with the key left of 1 and runs what is typed, SCREENSHOT writes
// what the window shows and says so, and the front menu's Q key ends the program, which then
// logs no error about its menus. The terminal shows the program's own lines only: no sound
// library chatter when there is no sound card. Skips where the X tools are not installed.
#include "tests/display/window_shot.h"
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(QzDemo, TheConsoleAScreenshotAndTheQuitKeyWorkAndNothingElseSpeaks) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool", code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo or xdotool is not installed";
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("qz_demo_" + std::to_string(::getpid()));
    CopyDemoData(folder);
    // Each step waits for the program's answer to the one before, so a loaded machine only
    // makes it slower. Q is pressed until the window is gone.
    const std::string script =
        "cd '" + folder.string() + "' && timeout 400 " + XvfbRun() + " sh -c '" +
        "waitfor() { for i in $(seq 1 900); do grep -q \"$1\" program.log && return; "
        "sleep 0.2; done; }; "
        "( for i in $(seq 1 900); do xwininfo -name \"qz Demo\" >/dev/null 2>&1 && break; "
        "sleep 0.2; done; waitfor \"qzEngine .Build\"; sleep 2; "
        "timeout 10 xdotool search --name \"qz Demo\" windowfocus --sync; "
        "for try in 1 2 3 4 5; do timeout 10 xdotool key grave; sleep 1; "
        "timeout 10 xdotool type VER; timeout 10 xdotool key Return; "
        "for i in $(seq 1 50); do [ $(grep -c \"qzEngine .Build\" program.log) -ge 2 ] && "
        "break 2; sleep 0.2; done; timeout 10 xdotool key Escape; sleep 1; done; "
        "timeout 10 xdotool key grave; sleep 1; echo SCREENSHOT; waitfor \"SCREENSHOT:\"; "
        "for try in $(seq 1 30); do timeout 10 xdotool key q; sleep 2; "
        "xwininfo -name \"qz Demo\" >/dev/null 2>&1 || break; done ) | "
        "timeout 300 \"" +
        QZ_BINARY_PATH + "\" >program.log 2>&1; echo exit=$?; echo --- program; cat program.log'";
    const std::string output = RunShell(script, code);
    std::ifstream in(folder / "Shot0001.TGA", std::ios::binary);
    unsigned char header[18] = {};
    const bool read = static_cast<bool>(in.read(reinterpret_cast<char*>(header), sizeof header));
    in.close();
    fs::remove_all(folder);

    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_GE(CountOf(output, "qzEngine [Build"), 2u) << output;  // the start and the console
    EXPECT_NE(output.find("SCREENSHOT: Shot0001.TGA written (800 x 600)"), std::string::npos)
        << output;
    ASSERT_TRUE(read) << output;
    EXPECT_EQ(header[12] | header[13] << 8, 800);
    EXPECT_EQ(header[14] | header[15] << 8, 600);
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("ALSA"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
}

}  // namespace
