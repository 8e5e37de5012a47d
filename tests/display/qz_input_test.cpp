// The real program's keys on a virtual X server: a key bound in the start-up configuration runs
// its command, and Escape, bound to EXIT, ends the program. "InputHandler" asks for Wii remotes,
// whose library is not beside the program: the plain input system stands in and the game
// starts as usual. Skips where the X tools are not installed.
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

TEST(QzInput, ABoundKeyRunsItsCommandAndEscapeEndsTheProgram) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool", code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo or xdotool is not installed";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_input_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Autoexec.cfg", std::ios::binary)
        << "APPNAME Input Test\r\nWINDOWED\r\nVAR RESX 320\r\nVAR RESY 200\r\n"
        << "VAR InputHandler 1\r\nBIND QZK_F1 DOWN VER\r\nBIND QZK_ESCAPE DOWN EXIT\r\n"
        << "SLEEPTIME 0.01\r\nBLOCK\r\n";
    // Keys go to the window once it shows and has the focus. A loaded machine may still be
    // starting the input system then, so F1 is pressed again only when its command has not
    // answered within ten seconds, and Escape until the window is gone; the program must then
    // end by itself, well before its time-out.
    const std::string script =
        "cd '" + folder.string() + "' && timeout 200 " + XvfbRun() + " sh -c '" +
        "( for i in $(seq 1 600); do xwininfo -name \"Input Test\" >/dev/null 2>&1 && break; "
        "sleep 0.2; done; sleep 1; "
        "for try in 1 2 3 4 5 6; do "
        "timeout 10 xdotool search --name \"Input Test\" windowfocus --sync; sleep 0.5; "
        "timeout 10 xdotool key F1; "
        "for i in $(seq 1 50); do grep -q \"qzEngine .Build\" program.log && break 2; "
        "sleep 0.2; done; done; "
        "for try in $(seq 1 30); do timeout 10 xdotool key Escape; sleep 2; "
        "xwininfo -name \"Input Test\" >/dev/null 2>&1 || break; done ) | "
        "timeout 100 \"" +
        QZ_BINARY_PATH + "\" >program.log 2>&1; echo exit=$?; echo --- program; cat program.log'";
    std::string output = RunShell(script, code);
    // The leak checker's own tracer thread sometimes dies while it stops the program's threads
    // at exit ("LeakSanitizer has encountered a fatal error"): that says nothing about the
    // program, so such a run is made once more; a leak report is still a failure.
    if (output.find("LeakSanitizer has encountered a fatal error") != std::string::npos) {
        std::filesystem::remove(folder / "program.log");
        output = RunShell(script, code);
    }
    std::filesystem::remove_all(folder);
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "qzEngine [Build"), 1u) << output;
}

}  // namespace
