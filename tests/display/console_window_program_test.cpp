// The real program, headless, with its console window on a virtual X server: commands typed into
// the window run, and EXIT ends the program.
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(QzConsoleWindow, TakesTypedCommands) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qz_console_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Autoexec.cfg", std::ios::binary)
        << "INITENGINE 0\r\nSLEEPTIME 0.001\r\n";
    // The window types the commands into its own command field and presses Execute; the
    // terminal's input is empty, so they can only have come from the window, which echoes them.
    const std::string command = "cd '" + folder.string() + "' && timeout 60 " + XvfbRun() +
                                " env -u INVOCATION_ID NO_AT_BRIDGE=1 "
                                "QZ_TEST_CONSOLE_INPUT='VER|NOSUCH|EXIT' '" +
                                QZ_BINARY_PATH + "' </dev/null";
    int exitCode = 0;
    const std::string output = RunShell(command, exitCode);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(exitCode, 0);
    // Each echo comes before what its command prints; how the frames interleave them may vary.
    auto before = [&output](const std::string& first, const std::string& second) {
        const size_t at = output.find(first);
        return at != std::string::npos && output.find(second, at) != std::string::npos;
    };
    EXPECT_EQ(output.rfind("VER\n", 0), 0u) << output;
    EXPECT_TRUE(before("VER\n", "qzEngine [Build 1.7.123]\n")) << output;
    EXPECT_TRUE(before("NOSUCH\n", "Command not recognized\n")) << output;
    EXPECT_TRUE(before("EXIT\n", "Cleaning up..\nShutting down...\n")) << output;
}

}  // namespace
