// The real program full screen on a virtual X server of 800 x 600 with a window manager: the
// game window opens at the configured 320 x 200, the video device asks for a mode the display
// does not have and takes the display's 800 x 600 instead, and the window then covers the
// screen. Skips where the X tools are not installed.
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(QzFullScreen, TheDeviceSwitchesTheWindowToAModeTheDisplayHas) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v matchbox-window-manager",
             code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo or matchbox-window-manager is not installed";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_full_screen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Autoexec.cfg", std::ios::binary)
        << "APPNAME Full Screen Test\r\nVAR RESX 320\r\nVAR RESY 200\r\n"
        << "VAR VideoMode 1024x768@32\r\nSLEEPTIME 0.01\r\nBLOCK\r\n";
    // Full screen is the window manager's to grant, so one runs on the display. The window is
    // measured once it shows and has had time for its mode; EXIT then ends the program.
    const std::string script =
        "cd '" + folder.string() + "' && timeout 200 " + XvfbRun() +
        " -s \"-screen 0 800x600x24\" sh -c '" +
        "matchbox-window-manager -use_titlebar no & manager=$!; "
        "( for i in $(seq 1 600); do xwininfo -name \"Full Screen Test\" >/dev/null 2>&1 && "
        "break; sleep 0.2; done; sleep 1; "
        "timeout 10 xwininfo -name \"Full Screen Test\" >window.txt 2>&1; echo EXIT ) | "
        "timeout 100 \"" +
        QZ_BINARY_PATH +
        "\" >program.log 2>&1; echo exit=$?; kill $manager; "
        "cat window.txt; echo --- program; cat program.log'";
    const std::string output = RunShell(script, code);
    std::filesystem::remove_all(folder);
    EXPECT_NE(output.find("Width: 800"), std::string::npos) << output;
    EXPECT_NE(output.find("Height: 600"), std::string::npos) << output;
    EXPECT_NE(output.find("Absolute upper-left X:  0"), std::string::npos) << output;
    EXPECT_NE(output.find("Absolute upper-left Y:  0"), std::string::npos) << output;
    EXPECT_EQ(output.find("Cannot create renderer"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

}  // namespace
