// The real program with its game window on a virtual X server: title, client size, frame and
// an orderly exit, framed and borderless. Skips where the X tools are not installed.
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class QzWindow : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        int code = 0;
        RunShell("command -v xvfb-run && command -v xwininfo", code);
        if (code != 0) {
            GTEST_SKIP() << "xvfb-run, or xwininfo is not installed";
        }
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_window_" + std::to_string(::getpid()) + (GetParam() ? "_f" : "_b"));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_P(QzWindow, OpensTheConfiguredWindowAndExitsOnCommand) {
    const bool framed = GetParam();
    std::ofstream(folder_ / "Autoexec.cfg", std::ios::binary)
        << "APPNAME Window Test\r\nWINDOWED\r\nVAR RESX 320\r\nVAR RESY 200\r\n"
        << "VAR WindowFrame " << (framed ? 1 : 0) << "\r\nSLEEPTIME 0.01\r\nBLOCK\r\n";
    // The window is measured once it shows, then EXIT is typed on the program's standard input,
    // so a slow start on a loaded machine only delays the test. Everything runs under timeouts:
    // the X server, the program and the queries.
    const std::string script =
        "cd '" + folder_.string() + "' && timeout 200 " + XvfbRun() + " sh -c '" +
        "( for i in $(seq 1 600); do xwininfo -name \"Window Test\" >/dev/null 2>&1 && break; "
        "sleep 0.2; done; timeout 10 xwininfo -name \"Window Test\" >window.txt 2>&1; "
        "echo EXIT ) | \"" +
        QZ_BINARY_PATH +
        "\" >program.log 2>&1; echo exit=$?; "
        "cat window.txt; echo --- program; cat program.log'";
    int code = 0;
    std::string output = RunShell(script, code);
    // On a busy machine the virtual X server can go away while the program connects: it then
    // dies of the broken connection (SIGPIPE) before its first line. That is the harness, not
    // the program, and a fresh display settles it.
    const std::string brokenStart = "exit=141\n";
    if (output.find(brokenStart) != std::string::npos && output.ends_with("--- program\n")) {
        output = RunShell(script, code);
    }
    EXPECT_NE(output.find("\"Window Test\""), std::string::npos) << output;
    EXPECT_NE(output.find("Width: 320"), std::string::npos) << output;
    EXPECT_NE(output.find("Height: 200"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Frame, QzWindow, ::testing::Values(true, false));

}  // namespace
