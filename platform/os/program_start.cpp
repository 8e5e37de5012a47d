/*
 * Spawns a program found on the search path with the caller's environment, then leaves a detached
 * thread to wait for its exit so the caller can go on at once.
 */
#include "platform/os/program_start.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <thread>

extern char** environ;

namespace qz::platform {

bool StartProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].empty()) {
        return false;
    }
    // Holds pointers into `arguments`, which outlives the spawn; the closing null marks the end of
    // the list.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // posix_spawnp reports a program it could not run as an exit status of 127.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace qz::platform
