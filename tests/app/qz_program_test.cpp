// Runs the real program in a folder of its own, types commands on its terminal and reads what it
// prints.
#include "tests/foundation/archive_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ProgramRun {
    std::string output;
    int exitCode;
    // Each line of the output with the seconds from just before the start at which it arrived.
    std::vector<std::pair<double, std::string>> timedLines;
};

class QzProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_program_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // Starts the program in the test's folder with the given typed input; a program that does
    // not end by itself is stopped after 60 seconds (exit code 124). Without a display the
    // console stays on the terminal; `wrapper` may give it one.
    ProgramRun Run(const std::string& arguments, const std::string& input,
                   const std::string& environment = "", const std::string& wrapper = "") {
        WriteFile("typed.txt", input);
        const std::string display = wrapper.empty() ? "-u DISPLAY -u WAYLAND_DISPLAY " : "";
        std::string command = "cd '" + folder_.string() + "' && timeout 60 " + wrapper +
                              " env -u INVOCATION_ID " + display + environment + " '" +
                              QZ_BINARY_PATH + "' " + arguments + " < typed.txt";
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        ProgramRun run{"", -1, {}};
        if (!pipe) {
            return run;
        }
        std::array<char, 4096> buffer;
        size_t lineStart = 0;
        // read, not fread: each line is taken as soon as the program flushes it.
        for (;;) {
            const ssize_t n = ::read(::fileno(pipe), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const double at =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.output.append(buffer.data(), static_cast<size_t>(n));
            for (size_t end; (end = run.output.find('\n', lineStart)) != std::string::npos;
                 lineStart = end + 1) {
                run.timedLines.emplace_back(at, run.output.substr(lineStart, end - lineStart));
            }
        }
        int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::filesystem::path folder_;
};

TEST_F(QzProgram, TypedCommandsRunAndExitEndsIt) {
    WriteFile("Autoexec.cfg", "INITENGINE 0\r\nSLEEPTIME 0.001\r\n");
    ProgramRun run = Run("", "VER\nNOSUCHCOMMAND\nEXIT\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.output,
        "qzEngine [Build 1.7.123]\nCommand not recognized\nCleaning up..\nShutting down...\n");
}

TEST_F(QzProgram, ConfigurationRunsUpToItsBlockBeforeTheEngineStarts) {
    // The first part runs during start-up, the rest after the release. WAIT counts game time:
    // a wait of 1000 seconds ends within a few frames at this time scalar (unscaled it would
    // outlast the test's time limit).
    WriteFile("Server.cfg",
              "; start-up\r\nRTFCONSOLE Log.rtf\r\nINITENGINE 0\r\nVAR Gamma 2.0\r\n"
              "GETVAR Gamma\r\nBLOCK\r\nGETVAR Gamma\r\nVER\r\nVAR Step after-block\r\n"
              "SLEEPTIME 0.001\r\nTIMESCALAR 100000\r\nWAIT 1000\r\nGETVAR Step\r\nEXIT\r\n");
    ProgramRun run = Run("Name=value Server.cfg", "");
    EXPECT_EQ(run.exitCode, 0);
    const std::string lines[] = {"2.0",         "1.0",           "qzEngine [Build 1.7.123]",
                                 "after-block", "Cleaning up..", "Shutting down..."};
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\n";
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.output.find('^'), std::string::npos);  // colour codes stripped

    std::ifstream in(folder_ / "Log.rtf", std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t at = 0;
    for (const std::string& line : lines) {
        at = rtf.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
}

TEST_F(QzProgram, WaitLastsItsGameTimeWhenFramesRunUnpaced) {
    // No SLEEPTIME: headless frames take well under a microsecond, and every one of them must
    // count. The wait starts after the program does and no later than the line printed before
    // it (the program flushes each line), and ends before the line after it arrives. The
    // window allows for a loaded machine; it is not a speed test.
    const struct {
        const char* script;
        double shortest, longest;
    } kRuns[] = {
        {"WAIT 2\r\n", 2.0, 3.0},
        {"TIMESCALAR 0.5\r\nWAIT 2\r\n", 4.0, 5.0},
    };
    for (const auto& r : kRuns) {
        WriteFile("Autoexec.cfg", std::string("INITENGINE 0\r\nBLOCK\r\nVER\r\n") + r.script +
                                      "GETVAR Gamma\r\nEXIT\r\n");
        ProgramRun run = Run("", "");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "qzEngine [Build 1.7.123]\n1.0\nCleaning up..\nShutting down...\n");
        ASSERT_GE(run.timedLines.size(), 2u);
        const double end = run.timedLines[1].first;
        EXPECT_GE(end, r.shortest) << r.script;
        EXPECT_LE(end - run.timedLines[0].first, r.longest) << r.script;
    }
}

TEST_F(QzProgram, AStartUpArchiveServesTheStartUpReadsAndClosesOnceStarted) {
    // No loose configuration: the archive's first record is read as Autoexec.cfg. Its second
    // record would answer the next open, but by then the archive is closed and the loose file
    // answers.
    std::filesystem::create_directories(folder_ / "QZD");
    WriteFile("QZD/Autoexec.cfg",
              archive_writer::SequentialArchive(
                  {"INITENGINE 0\r\nSLEEPTIME 0.001\r\nVER\r\nBLOCK\r\nFILE Later.cfg\r\n"
                   "GETVAR Late\r\nEXIT\r\n",
                   "VAR Late archive\r\n"}));
    WriteFile("Later.cfg", "VAR Late loose\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    size_t at = 0;
    for (const char* line :
         {"Opening FastFS: QZD\\Autoexec.cfg\n", "qzEngine [Build 1.7.123]\n",
          "Closing FastFS: QZD\\Autoexec.cfg\n", "loose\n", "Shutting down...\n"}) {
        at = run.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << run.output;
    }
}

TEST_F(QzProgram, FilesInTheWriteFolderOverrideTheDataFolder) {
    WriteFile("Autoexec.cfg",
              "APPNAME Demo\r\nDETECTINSTANCE\r\nSLEEPTIME 0.001\r\nBLOCK\r\nFILE User.cfg\r\n"
              "GETVAR From\r\nEXIT\r\n");
    WriteFile("User.cfg", "VAR From data\r\n");
    std::filesystem::create_directories(folder_ / "Documents" / "Demo");
    WriteFile("Documents/Demo/User.cfg", "VAR From user\r\n");
    ProgramRun run = Run("", "", "HOME='" + folder_.string() + "' XDG_CONFIG_HOME=");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "user\nCleaning up..\nShutting down...\n");
}

TEST_F(QzProgram, EndOfTypedInputLeavesTheEngineRunning) {
    // The typed input ends at once; only the configuration's EXIT, after a wait, stops it.
    WriteFile("Autoexec.cfg", "SLEEPTIME 0.001\r\nWAIT 0.2\r\nVER\r\nEXIT\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "qzEngine [Build 1.7.123]\nCleaning up..\nShutting down...\n");
}

TEST_F(QzProgram, ASecondInstanceEndsWithMinusOne) {
    WriteFile("Autoexec.cfg", "APPNAME Guarded\r\nDETECTINSTANCE\r\nSLEEPTIME 0.01\r\n");
    const std::string home = "HOME='" + folder_.string() + "' XDG_CONFIG_HOME=";
    // The first copy runs until the test types EXIT on it, after the second copy has ended.
    std::string first = "cd '" + folder_.string() + "' && env -u INVOCATION_ID " + home +
                        " timeout 60 '" + QZ_BINARY_PATH + "' > /dev/null";
    FILE* firstInput = ::popen(first.c_str(), "w");
    ASSERT_NE(firstInput, nullptr);
    const std::filesystem::path guard = folder_ / "Documents" / "Guarded" / "_tmp";
    for (int i = 0; i < 1000 && !std::filesystem::exists(guard); ++i) {
        ::usleep(10000);
    }
    ::usleep(200000);  // the guard file appears just before it is locked
    ProgramRun second = Run("", "EXIT\n", home);
    EXPECT_EQ(second.exitCode, 255);
    std::fputs("EXIT\n", firstInput);
    int status = ::pclose(firstInput);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(QzProgram, AServiceItemStartedByHandRunsNormally) {
    ProgramRun run = Run("Service=qzserver", "EXIT\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("Service started"), std::string::npos);
    EXPECT_NE(run.output.find("Shutting down..."), std::string::npos);
}

}  // namespace
