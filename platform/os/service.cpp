/*
 * Runs a service body under stop-signal control, and writes, checks and removes systemd unit
 * files. Installing validates the fields, creates the file, has systemd-analyze judge it and only
 * then links it into the start-up target; a failure after the file is created deletes it again.
 * Removing goes through the same path helpers and asks systemctl first, so a running unit is left
 * alone. The dispatcher is separate from both and shares no state with them.
 */
#include "platform/os/service.h"

#include <fcntl.h>
#include <pwd.h>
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
#include <vector>

extern char** environ;

namespace qz::platform {
namespace {

// The program's path as the first word of a command line: systemd expands specifiers there,
// but not variables (a "$$" would stay two dollars); quotes and backslashes it refuses in a
// program's name, and `IsValidUnitProgram` keeps them out.
std::string QuoteForUnit(const std::string& text) {
    // With the path /opt/50%/srv the result is "/opt/50%%/srv", quotes included, which systemd
    // reads back as the single percent sign.
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '%') {
            quoted += "%%";
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}

// What `systemd-analyze verify` says of the unit file, when the tool is installed: "" when it
// accepts the unit or is not there, else its complaint. It checks the unit as the service
// manager will read it, program and account included.
std::string VerifierRefusal(const std::string& path) {
    int pipeEnds[2];
    // Close-on-exec keeps the original pipe ends out of the child, which gets only the copies made
    // on descriptors 1 and 2.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return "";
    }
    const char* argv[] = {"systemd-analyze", "verify", path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "systemd-analyze", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string said;
    if (spawned == 0) {
        char buffer[4096];
        // Drained before waitpid: a child with more output than the pipe holds would otherwise
        // block while this side waits for it. A read of 0 comes only when every write end is
        // closed, hence the parent's own close above.
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Past 64 KiB the output is still read but dropped, so the child can finish. The test
            // comes before the append, so the text can reach 65535 + 4096 bytes.
            if (said.size() < 65536) {
                said.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        return "";  // not installed: nothing to ask
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // 127: the shell-less spawn found no program after all.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 127)) {
        return "";
    }
    // The lines that say what is wrong, without the general advice about "nobody".
    std::string refusal;
    // Joins the remaining lines into one: "a\n\nb\n" becomes "a; b". A last line without a line
    // feed counts too.
    size_t start = 0;
    while (start < said.size()) {
        size_t end = said.find('\n', start);
        if (end == std::string::npos) {
            end = said.size();
        }
        const std::string line = said.substr(start, end - start);
        if (!line.empty() && line.find("Special user nobody") == std::string::npos) {
            refusal += (refusal.empty() ? "" : "; ") + line;
        }
        start = end + 1;
    }
    // An empty result means acceptance to the caller, so a refusal that left no usable line gets a
    // text of its own.
    return refusal.empty() ? std::string("the service manager's verifier refuses it") : refusal;
}

// The link that the unit's WantedBy line asks for when it is enabled; installing and removing both
// take the path from here.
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
    // A systemctl ended by a signal counts as "not active", like a nonzero exit status.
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

    // The service thread uses this flag and both callbacks by reference; the join below keeps them
    // alive until it is done.
    std::atomic<bool> finished{false};
    std::thread service([&] {
        body();
        finished = true;
    });
    while (!finished) {
        // The wait ends after 50 ms at the latest, so the loop notices a finished body without
        // needing a signal. A timeout returns -1, which matches neither signal, and the loop goes
        // round again.
        timespec timeout{0, 50 * 1000 * 1000};
        int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal == SIGTERM || signal == SIGINT) {
            // Runs on the calling thread while the body may still be working, so what the two
            // share needs synchronising. It does not end the loop: only the body's return does,
            // and a second signal calls the handler again.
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
    // "name@instance": a name ending in '@' is a template, which cannot start by itself.
    const size_t at = name.find('@');
    // "game@one" passes; "@one", "game@" and "a@b@c" do not.
    if (at != std::string::npos &&
        (at == 0 || at + 1 == name.size() || name.find('@', at + 1) != std::string::npos)) {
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

bool IsValidAccountName(const std::string& name) {
    if (name.empty() || name.size() > 32) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
        const bool later = (ch >= '0' && ch <= '9') || ch == '-';
        // Digits and '-' are accepted from the second character on: "a9" passes, "9a" fails.
        if (!letter && (i == 0 || !later)) {
            return false;
        }
    }
    return true;
}

long AccountUserId(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    // An unknown account gives success with a null `found`, so both are tested. The entry's
    // strings live in `buffer`, but the id is returned by value.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return -1;
    }
    return static_cast<long>(found->pw_uid);
}

bool IsValidUnitProgram(const std::string& path) {
    return !path.empty() && path[0] == '/' && !HasControlCharacter(path) &&
           path.find_first_of("\"'\\") == std::string::npos;
}

bool HasControlCharacter(const std::string& text) {
    // Unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be
    // negative and count as below 0x20.
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string ServiceUnitPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".service";
}

int InstallServiceUnit(const ServiceUnit& unit, std::string* refusal) {
    // Checked before anything is written: the name becomes part of a file path, and the rule
    // against '/' keeps it inside the folder.
    if (!IsValidServiceName(unit.name) || !IsValidAccountName(unit.user) ||
        !IsValidUnitProgram(unit.program)) {
        return EINVAL;
    }
    for (const std::string* value : {&unit.program, &unit.arguments, &unit.description}) {
        if (HasControlCharacter(*value)) {
            return EINVAL;
        }
    }
    std::string path = ServiceUnitPath(unit.folder, unit.name);
    // Only the program is quoted and escaped. The arguments go in as given, so the caller writes
    // them in unit syntax, where systemd expands '%' specifiers.
    std::string text = "[Unit]\nDescription=" + unit.description +
                       "\nAfter=network-online.target\n\n[Service]\nType=simple\nExecStart=" +
                       QuoteForUnit(unit.program) + " " + unit.arguments + "\nUser=" + unit.user +
                       "\nRestart=no\n\n[Install]\nWantedBy=multi-user.target\n";
    // O_EXCL: an existing unit is never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return errno;
    }
    // A short write counts as a failure, so no half-written unit stays behind.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int closed = ::close(fd);
    if (!written || closed != 0) {
        int error = errno ? errno : EIO;
        ::unlink(path.c_str());
        return error;
    }
    // The verifier reads the file from disk, so it runs after the close, and before the link, so a
    // refused unit is never set to start with the system.
    const std::string verdict = VerifierRefusal(path);
    if (!verdict.empty()) {
        ::unlink(path.c_str());
        if (refusal) {
            *refusal = verdict;
        }
        return EINVAL;
    }
    // Starts with the system, as an automatic service does.
    std::string wants = unit.folder + "/multi-user.target.wants";
    ::mkdir(wants.c_str(), 0755);
    ::unlink(WantsLinkPath(unit.folder, unit.name).c_str());
    // symlink fails on an existing name, so a leftover link was removed first. The results of
    // mkdir and that unlink are ignored: the folder often exists, and a real obstacle shows up
    // here.
    if (::symlink(path.c_str(), WantsLinkPath(unit.folder, unit.name).c_str()) != 0) {
        // Saved first, since unlink may overwrite errno.
        int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    return 0;
}

RemoveResult RemoveServiceUnit(const std::string& folder, const std::string& name) {
    // InstallServiceUnit refuses such a name, so it cannot have installed a unit under it.
    if (!IsValidServiceName(name)) {
        return RemoveResult::NotInstalled;
    }
    std::string path = ServiceUnitPath(folder, name);
    struct stat info;
    // lstat does not follow links, so a unit that is itself a dangling link still counts as
    // installed.
    if (::lstat(path.c_str(), &info) != 0) {
        return RemoveResult::NotInstalled;
    }
    if (UnitIsActive(name)) {
        return RemoveResult::Running;
    }
    // The unit file goes before its start-up link, so a refused removal leaves the service
    // installed and still starting with the system.
    if (::unlink(path.c_str()) != 0) {
        return (errno == EACCES || errno == EPERM) ? RemoveResult::AccessDenied
                                                   : RemoveResult::Failed;
    }
    ::unlink(WantsLinkPath(folder, name).c_str());
    return RemoveResult::Removed;
}

}  // namespace qz::platform
