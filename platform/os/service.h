// Running as a system service, and installing and removing the service.
//
// A service here is a systemd unit. The dispatcher runs the service's body on a thread of its
// own while the calling thread waits for the stop signals (SIGTERM from the service manager,
// SIGINT from a terminal) and hands each one to the control handler, as the service manager's
// stop and shut-down controls. Installing writes the unit file (and the link that starts it with
// the system); removing deletes both.
#pragma once

#include <functional>
#include <string>

namespace qz::platform {

// True when the service manager started this process (it sets INVOCATION_ID for the units it
// runs).
bool StartedByServiceManager();

enum class ServiceControl { Stop = 1, Pause = 2, Continue = 3, Interrogate = 4, Shutdown = 5 };

// Runs `body` on a service thread. The calling thread blocks SIGTERM and SIGINT, turns each into
// `control(Stop)` until the body returns, then restores its signal mask. Returns false at once,
// without running anything, when the process was not started by the service manager (unless
// `force` is set, which tests use).
bool RunServiceDispatcher(const std::function<void()>& body,
                          const std::function<void(ServiceControl)>& control, bool force = false);

// A service name is a plain file-name-safe word: letters, digits, '_', '-', '.', '@', not
// starting with '.'; an '@' (at most one) has a name before it and an instance after it.
bool IsValidServiceName(const std::string& name);

// An account name the service manager takes for User=: a letter or '_' first, then letters,
// digits, '_' and '-', at most 32 characters.
bool IsValidAccountName(const std::string& name);

// The account's user id, or -1 when the system knows no such account.
long AccountUserId(const std::string& name);

// A program path the service manager runs: absolute, without control characters, quotes or
// backslashes (which it refuses in a program's name).
bool IsValidUnitProgram(const std::string& path);

// True when the text holds a byte below 0x20 or 0x7F: in a unit file a line feed would start a
// directive of its own.
bool HasControlCharacter(const std::string& text);

struct ServiceUnit {
    std::string folder;     // where units live, normally /etc/systemd/system
    std::string name;       // checked with IsValidServiceName
    std::string program;    // absolute path of the program
    std::string arguments;  // appended after the quoted program path
    std::string user;       // the account the service runs under
    std::string description;
};

// 0 on success, else an errno value: EEXIST when the unit exists, EINVAL for a bad service or
// account name, program path or a value holding a control character, or for a unit that
// `systemd-analyze verify` refuses where that is installed (nothing is left written then; its
// complaint goes to `refusal`).
int InstallServiceUnit(const ServiceUnit& unit, std::string* refusal = nullptr);

enum class RemoveResult { Removed, NotInstalled, Running, AccessDenied, Failed };
RemoveResult RemoveServiceUnit(const std::string& folder, const std::string& name);

// The unit file's path for a name in a folder.
std::string ServiceUnitPath(const std::string& folder, const std::string& name);

}  // namespace qz::platform
