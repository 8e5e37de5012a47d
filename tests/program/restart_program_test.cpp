// The restart program after a real shut-down: the start-up runs on a configuration that exits at
// once, and at its end the program left in the engine's restart path starts with its own path
// as its only argument, found from the start folder and never through a shell. A stand-in
// script records what it was given.
#include "app/engine.h"
#include "foundation/startup_switches.h"
#include "program/run_engine.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RestartProgramTest : public TempFolderTest {
protected:
    // A stand-in below the start folder whose name a shell would split and expand.
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string start(g_Engine.StartDirectory().View().begin(),
                                g_Engine.StartDirectory().View().end());
        standInFolder_ = fs::path(start) / ("qz_restart_" + std::to_string(::getpid()));
        fs::create_directories(standInFolder_);
        standIn_ = standInFolder_ / "Up date; $HOME.sh";
        std::ofstream(standIn_)
            << "#!/bin/sh\n"
               "printf '%s\\n%s\\n' \"$0\" \"$#\" > \"$(dirname \"$0\")/args.part\"\n"
               "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n";
        ::chmod(standIn_.c_str(), 0755);
    }
    void TearDown() override {
        fs::remove_all(standInFolder_);
        TempFolderTest::TearDown();
    }

    std::string WaitForArguments() {
        const fs::path out = standInFolder_ / "args.txt";
        for (int i = 0; i < 500 && !fs::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadHostFile(out);
    }

    fs::path standInFolder_;
    fs::path standIn_;
};

TEST_F(RestartProgramTest, StartsAfterShutDownWithItsOwnPathAsItsOnlyArgument) {
    WriteHostFile(folder_ / "Autoexec.cfg", "BLOCK\nEXIT\n");
    const std::string relative =
        standInFolder_.filename().string() + "\\" + standIn_.filename().string();
    const auto run = [&] {
        // Headless, on the terminal, with nothing typed.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!std::freopen("/dev/null", "r", stdin)) {
            std::_Exit(3);
        }
        g_Engine.restartProgram = qzSharedString::FromNarrow(relative.c_str());
        const int code = RunEngine();
        std::_Exit(code == 0 ? 0 : 2);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(WaitForArguments(), standIn_.string() + "\n0\n");
}

TEST_F(RestartProgramTest, NothingStartsWithoutAPathAndAMissingProgramIsReported) {
    g_Engine.restartProgram = qzSharedString();
    EXPECT_FALSE(g_Engine.StartRestartProgram());
    g_Engine.restartProgram = u"qz_no_such_updater.sh";
    EXPECT_FALSE(g_Engine.StartRestartProgram());
    g_Engine.restartProgram = qzSharedString();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(standInFolder_ / "args.txt"));
}

}  // namespace
