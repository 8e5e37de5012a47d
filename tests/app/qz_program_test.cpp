// Runs the real program and reads what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    std::string output;
    int exitCode;
};

ProgramRun RunProgram(const std::string& arguments) {
    std::string command = std::string("env -u INVOCATION_ID '") + QZ_BINARY_PATH + "' " + arguments;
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

TEST(QzProgram, StartsWithItsConfigurationFileAndShutsDown) {
    ProgramRun run = RunProgram("Name=value Server.cfg");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("configuration file Server.cfg\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cleaning up..\nShutting down...\n"), std::string::npos);
    EXPECT_EQ(run.output.find('^'), std::string::npos);  // colour codes stripped
}

TEST(QzProgram, AServiceItemStartedByHandRunsNormally) {
    ProgramRun run = RunProgram("Service=qzserver");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("configuration file Autoexec.cfg"), std::string::npos);
    EXPECT_EQ(run.output.find("Service started"), std::string::npos);
}

}  // namespace
