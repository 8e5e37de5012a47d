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

TEST_P(QzWindow, AScreenshotIsWhatTheWindowShowsAtItsSize) {
    // The back buffer keeps its default 800 x 600; the window shows it at 320 x 240, and the
    // frame's margins are no part of the picture.
    std::ofstream(folder_ / "Autoexec.cfg", std::ios::binary)
        << "APPNAME Shot Test\r\nWINDOWED\r\nVAR RESX 320\r\nVAR RESY 240\r\n"
        << "VAR WindowFrame " << (GetParam() ? 1 : 0) << "\r\nSLEEPTIME 0.01\r\nBLOCK\r\n";
    const std::string script =
        "cd '" + folder_.string() + "' && timeout 200 " + XvfbRun() + " sh -c '" +
        "( for i in $(seq 1 600); do xwininfo -name \"Shot Test\" >/dev/null 2>&1 && break; "
        "sleep 0.2; done; sleep 1; echo SCREENSHOT; "
        "for i in $(seq 1 100); do grep -q \"SCREENSHOT:\" program.log && break; sleep 0.2; "
        "done; echo EXIT ) | \"" +
        QZ_BINARY_PATH + "\" >program.log 2>&1; echo exit=$?; echo --- program; cat program.log'";
    int code = 0;
    const std::string output = RunShell(script, code);
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("SCREENSHOT: Shot0001.TGA written (320 x 240)"), std::string::npos)
        << output;
    std::ifstream in(folder_ / "Shot0001.TGA", std::ios::binary);
    unsigned char header[18] = {};
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header)) << output;
    EXPECT_EQ(header[12] | header[13] << 8, 320);
    EXPECT_EQ(header[14] | header[15] << 8, 240);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<long>(in.tellg()), 18 + 320 * 240 * 3);
}

TEST_P(QzWindow, AWindowDestroyedByAnotherProgramEndsItInOrder) {
    int code = 0;
    RunShell("command -v xdotool", code);
    if (code != 0) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    std::ofstream(folder_ / "Autoexec.cfg", std::ios::binary)
        << "APPNAME Gone Test\r\nWINDOWED\r\nVAR RESX 320\r\nVAR RESY 200\r\n"
        << "VAR WindowFrame " << (GetParam() ? 1 : 0) << "\r\nSLEEPTIME 0.01\r\nBLOCK\r\n";
    // The window is taken away under the running program; it must end by itself, as when the
    // user closes it. The typed input stays open meanwhile, so only the window can end it.
    const std::string script =
        "cd '" + folder_.string() + "' && timeout 200 " + XvfbRun() + " sh -c '" +
        "( for i in $(seq 1 600); do xwininfo -name \"Gone Test\" >/dev/null 2>&1 && break; "
        "sleep 0.2; done; sleep 1; timeout 10 xdotool search --name \"Gone Test\" windowclose; "
        "for i in $(seq 1 300); do grep -q \"Shutting down\" program.log && break; sleep 0.2; "
        "done ) | timeout 100 \"" +
        QZ_BINARY_PATH + "\" >program.log 2>&1; echo exit=$?; echo --- program; cat program.log'";
    const std::string output = RunShell(script, code);
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Frame, QzWindow, ::testing::Values(true, false));

}  // namespace
