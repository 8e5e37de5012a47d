#include "platform/os/service.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

extern char** environ;

namespace qz::platform {
namespace {

// systemd expands specifiers and variables in command lines, and reads quotes and backslashes:
// escape all of them so the path arrives as it is.
std::string QuoteForUnit(const std::string& text) {
    std::string quoted = "\"";
    for (char ch : text) {
        switch (ch) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            case '$':
                quoted += "$$";
                break;
            default:
                quoted += ch;
        }
    }
    return quoted + "\"";
}

std::string WantsLinkPath(const std::string& folder, const std::string& name) {
    return folder + "/multi-user.target.wants/" + name + ".service";
}

// Asks the service manager whether the unit runs; without a service manager it does not.
bool UnitIsActive(const std::string& name) {
    std::string unit = name + ".service";
    const char* argv[] = {"systemctl", "is-active", "--quiet", unit.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned =
        posix_spawnp(&pid, "systemctl", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool StartedByServiceManager() {
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation && *invocation;
}

bool RunServiceDispatcher(const std::function<void()>& body,
                          const std::function<void(ServiceControl)>& control, bool force) {
    if (!force && !StartedByServiceManager()) {
        return false;
    }
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before the service thread exists, so that it inherits the mask and the signals
    // wait here for sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    std::atomic<bool> finished{false};
    std::thread service([&] {
        body();
        finished = true;
    });
    while (!finished) {
        timespec timeout{0, 50 * 1000 * 1000};
        int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal == SIGTERM || signal == SIGINT) {
            control(ServiceControl::Stop);
        }
    }
    service.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

bool IsValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') {
        return false;
    }
    for (char ch : name) {
        bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                     (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.' || ch == '@';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string ServiceUnitPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".service";
}

int InstallServiceUnit(const ServiceUnit& unit) {
    if (!IsValidServiceName(unit.name)) {
        return EINVAL;
    }
    std::string path = ServiceUnitPath(unit.folder, unit.name);
    std::string text = "[Unit]\nDescription=" + unit.description +
                       "\nAfter=network-online.target\n\n[Service]\nType=simple\nExecStart=" +
                       QuoteForUnit(unit.program) + " " + unit.arguments + "\nUser=" + unit.user +
                       "\nRestart=no\n\n[Install]\nWantedBy=multi-user.target\n";
    // O_EXCL: an existing unit is never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return errno;
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int closed = ::close(fd);
    if (!written || closed != 0) {
        int error = errno ? errno : EIO;
        ::unlink(path.c_str());
        return error;
    }
    // Starts with the system, as an automatic service does.
    std::string wants = unit.folder + "/multi-user.target.wants";
    ::mkdir(wants.c_str(), 0755);
    ::unlink(WantsLinkPath(unit.folder, unit.name).c_str());
    if (::symlink(path.c_str(), WantsLinkPath(unit.folder, unit.name).c_str()) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    return 0;
}

RemoveResult RemoveServiceUnit(const std::string& folder, const std::string& name) {
    if (!IsValidServiceName(name)) {
        return RemoveResult::NotInstalled;
    }
    std::string path = ServiceUnitPath(folder, name);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return RemoveResult::NotInstalled;
    }
    if (UnitIsActive(name)) {
        return RemoveResult::Running;
    }
    if (::unlink(path.c_str()) != 0) {
        return (errno == EACCES || errno == EPERM) ? RemoveResult::AccessDenied
                                                   : RemoveResult::Failed;
    }
    ::unlink(WantsLinkPath(folder, name).c_str());
    return RemoveResult::Removed;
}

}  // namespace qz::platform
