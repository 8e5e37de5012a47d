/*
 * Checks that an instance file has one holder at a time, and where the user's Documents folder is
 * looked up. Each test works in a temporary folder named with the process id, so parallel runs
 * stay apart. The second test also redirects HOME for the whole process.
 */
#include "platform/os/instance_lock.h"
#include "platform/os/user_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(InstanceLock, OnlyOneHolderAtATime) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_instance_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "App_tmp").string();
    EXPECT_TRUE(qz::platform::HoldInstanceFile(path));
    // The first hold is still in force, so even the same process is refused a second one.
    EXPECT_FALSE(qz::platform::HoldInstanceFile(path));
    EXPECT_FALSE(qz::platform::HoldInstanceFile((folder / "missing" / "x").string()));
    std::filesystem::remove_all(folder);
}

TEST(UserFolders, DocumentsFromTheUserDirsFileElseHome) {
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qz_home_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / ".config");
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave.
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // No user-dirs.dirs exists yet, so the answer is Documents under HOME.
    EXPECT_EQ(qz::platform::DocumentsFolder(), home.string() + "/Documents");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by hand\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    EXPECT_EQ(qz::platform::DocumentsFolder(), home.string() + "/Docs");
    ::setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

}  // namespace
