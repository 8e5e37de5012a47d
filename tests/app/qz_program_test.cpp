// Runs the real program in a folder of its own, types commands on its terminal and reads what it
// prints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ProgramRun {
    std::string output;
    int exitCode;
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
    // not end by itself is stopped after 60 seconds (exit code 124).
    ProgramRun Run(const std::string& arguments, const std::string& input,
                   const std::string& environment = "") {
        WriteFile("typed.txt", input);
        std::string command = "cd '" + folder_.string() + "' && env -u INVOCATION_ID " +
                              environment + " timeout 60 '" + QZ_BINARY_PATH + "' " + arguments +
                              " < typed.txt";
        FILE* pipe = ::popen(command.c_str(), "r");
        ProgramRun run{"", -1};
        if (!pipe) {
            return run;
        }
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            run.output.append(buffer.data(), n);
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
    // The first part runs during start-up, the rest after the release; WAIT defers by frames.
    WriteFile("Server.cfg",
              "; start-up\r\nVAR Gamma 2.0\r\nGETVAR Gamma\r\nBLOCK\r\nGETVAR Gamma\r\n"
              "VAR Step after-block\r\nWAIT 0.05\r\nGETVAR Step\r\nEXIT\r\n");
    ProgramRun run = Run("Name=value Server.cfg", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "2.0\n1.0\nafter-block\nCleaning up..\nShutting down...\n");
    EXPECT_EQ(run.output.find('^'), std::string::npos);  // colour codes stripped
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
