// Runs the real program in a folder of its own, types commands on its terminal and reads what it
// prints.
#include "platform/media/movie_stream.h"
#include "tests/app/qz_program_fixture.h"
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
    // SLEEPTIME -1: headless frames take well under a microsecond, and every one of them must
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
        WriteFile("Autoexec.cfg", std::string("INITENGINE 0\r\nSLEEPTIME -1\r\nBLOCK\r\nVER\r\n") +
                                      r.script + "GETVAR Gamma\r\nEXIT\r\n");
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
    EXPECT_NE(second.output.find("DETECTINSTANCE: another copy of Guarded is running"),
              std::string::npos)
        << second.output;
    std::fputs("EXIT\n", firstInput);
    int status = ::pclose(firstInput);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(QzProgram, AServiceItemStartedByHandRunsNormally) {
    WriteFile("Autoexec.cfg", "INITENGINE 0\r\n");
    ProgramRun run = Run("Service=qzserver", "EXIT\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("Service started"), std::string::npos);
    EXPECT_NE(run.output.find("Shutting down..."), std::string::npos);
}

TEST_F(QzProgram, AConfigurationWrittenOnLinuxRunsLineByLine) {
    // Line feeds alone, as every editor here writes them.
    WriteFile("Server.cfg", "APPNAME qz Server\nINITENGINE 0\nVER\nGETVAR Next\nEXIT\n");
    WriteFile("Autoexec.cfg", "");
    ProgramRun run = Run("Next=ran Server.cfg", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "qzEngine [Build 1.7.123]\nran\nCleaning up..\nShutting down...\n");
}

TEST_F(QzProgram, AMissingConfigurationEndsTheProgramSayingWhereItLooked) {
    WriteFile("Autoexec.cfg", "VER\r\nEXIT\r\n");  // there, but not the one named
    ProgramRun run = Run("NoSuch.cfg", "VER\nEXIT\n");
    EXPECT_EQ(run.exitCode, 1);
    const std::string folder = std::filesystem::canonical(folder_).string();
    EXPECT_EQ(run.output,
              "The configuration file NoSuch.cfg is not in " + folder +
                  "\nStart qz in the folder that holds it (the demo's is data/), or name one "
                  "that is there on the command line\n");
}

TEST_F(QzProgram, AHeadlessEngineSleepsBetweenFramesUnlessToldOtherwise) {
    // Each WAIT lasts one frame at least, so 50 of them take 50 frames' sleeps. The figures
    // are floors, which a loaded machine only raises.
    std::string waits;
    for (int i = 0; i < 50; ++i) {
        waits += "WAIT 0\r\n";
    }
    const struct {
        const char* before;
        double shortest;
    } kRuns[] = {
        {"", 0.5},                    // the default: a hundredth of a second
        {"SLEEPTIME 0.02\r\n", 1.0},  // chosen before the engine starts: it stays
    };
    for (const auto& r : kRuns) {
        WriteFile("Autoexec.cfg", std::string("INITENGINE 0\r\n") + r.before + "BLOCK\r\nVER\r\n" +
                                      waits + "VER\r\nEXIT\r\n");
        ProgramRun run = Run("", "");
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_GE(run.timedLines.size(), 2u) << run.output;
        EXPECT_GE(run.timedLines[1].first - run.timedLines[0].first, r.shortest) << r.before;
    }
}

}  // namespace

namespace {

TEST_F(QzProgram, AMovieThatCannotPlaySaysWhyAndTheConfigurationGoesOn) {
    // A movie that is missing and one that is noise: each logs its failure, gives the queue
    // back, and the BLOCK after it lets the rest of the file run.
    std::string lacking = qz::platform::MovieFrameworkProblem();
    for (const std::string& name : qz::platform::MissingMovieElements(false)) {
        lacking += " " + name;
    }
    if (!lacking.empty()) {
        GTEST_SKIP() << "GStreamer lacks" << lacking << " (scripts/install-deps.sh installs it)";
    }
    std::filesystem::create_directories(folder_ / "Movies");
    WriteFile("Movies/Noise.ogv", std::string(2000, 'q'));
    WriteFile("Autoexec.cfg",
              "SLEEPTIME 0.001\nBLOCK\nPUSHMLP qzMovie Movies\\Missing.ogv\nBLOCK\n"
              "PUSHMLP qzMovie Movies\\Noise.ogv\nBLOCK\nVER\nEXIT\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    const size_t missing = run.output.find(
        "MovieFail2\nqzMovie Movies\\Missing.ogv: no data "
        "folder holds it\n");
    const size_t noise = run.output.find("MovieFail2\nqzMovie Movies\\Noise.ogv: ");
    const size_t version = run.output.find("qzEngine [Build 1.7.123]");
    EXPECT_NE(missing, std::string::npos) << run.output;
    EXPECT_NE(noise, std::string::npos) << run.output;
    EXPECT_LT(missing, noise) << run.output;
    EXPECT_LT(noise, version) << run.output;
    EXPECT_NE(version, std::string::npos) << run.output;
}

}  // namespace
