/*
 * Starts real programs and judges them by the files they leave, which shows whether each argument
 * arrived in one piece. Starts that must fail are judged by the return value.
 */
#include "platform/os/program_start.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(ProgramStartTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const fs::path folder = fs::temp_directory_path() / ("qz_start_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path out = folder / "out.txt";
    // A shell would split this at the blanks and ";" and expand "$HOME"; as one argument it
    // names one file.
    const std::string tricky = (folder / "a b; true $HOME").string();
    ASSERT_TRUE(qz::platform::StartProgram({"cp", "/dev/null", out.string()}));
    ASSERT_TRUE(qz::platform::StartProgram({"touch", tricky}));
    // The programs run on their own after the start, so their files are polled for, at most 200 x
    // 10 ms = 2 seconds.
    for (int i = 0; i < 200 && !(fs::exists(out) && fs::exists(tricky)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(out));
    EXPECT_TRUE(fs::exists(tricky));
    // Splitting at the first blank would have made this file.
    EXPECT_FALSE(fs::exists(folder / "a"));
    fs::remove_all(folder);

    EXPECT_FALSE(qz::platform::StartProgram({}));
    EXPECT_FALSE(qz::platform::StartProgram({"qz-no-such-program-anywhere"}));
}

}  // namespace
