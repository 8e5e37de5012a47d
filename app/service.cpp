/*
 * Runs the program body as a system service and installs or removes the service's unit.
 * StartServiceDispatcher hands ServiceMain and ServiceControlHandler to the platform dispatcher;
 * ServiceMain wraps the body in state reports, and a stop control ends the body through
 * StopEngine, after which ServiceMain reports the last states. Both sides record their progress in
 * g_Status through ReportStatus. InstallService and UninstallService take no part in a run: they
 * read console variables, call the platform layer and print the outcome.
 */
#include "app/service.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "platform/os/file.h"
#include "platform/os/service.h"
#include "platform/text/text.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Bits of the mask in controlsAccepted, so they combine with |: stop and shut-down together give 1
// | 4 = 5.
constexpr uint32_t kAcceptStop = 1;
constexpr uint32_t kAcceptShutdown = 4;

// Held by ReportStatus so that two reports, from the body's side and from the control handler,
// cannot mix one's state with the other's mask.
std::mutex g_StatusLock;
qzServiceStatus g_Status;
// Set after the dispatcher has returned from a successful run and never cleared, so it stays true
// for the rest of the process.
std::atomic<bool> g_ServiceHasRun{false};
bool g_ForceDispatcher = false;

// Only records the report in g_Status; state and mask are written together under the lock.
void ReportStatus(uint32_t state, uint32_t controlsAccepted) {
    std::lock_guard<std::mutex> guard(g_StatusLock);
    g_Status.currentState = state;
    g_Status.controlsAccepted = controlsAccepted;
}

std::string Narrow(const qzSharedString& text) {
    return qz::platform::ToUtf8(text.CStr(), text.Length());
}

// An empty value counts as not set and gives the fallback, so a setting cannot be used to ask for
// an empty folder or user.
std::string SettingOr(const char16_t* name, const char* fallback) {
    const qzSharedString& value = g_Variables.Get(name).Text();
    return value.IsEmpty() ? std::string(fallback) : Narrow(value);
}

}  // namespace

bool ServiceHasRun() {
    return g_ServiceHasRun;
}

const qzServiceStatus& CurrentServiceStatus() {
    return g_Status;
}

// Takes effect at the next StartServiceDispatcher call, which passes the flag on, so it must be
// set before that call.
void ForceServiceDispatcherForTesting(bool force) {
    g_ForceDispatcher = force;
}

bool StartServiceDispatcher(const qzSharedString& name, qzRunFunction run) {
    // Stored before the dispatcher is tried, so the name stays in the variable even when this
    // returns false, and InstallService or UninstallService would then use it.
    g_Variables.Set(u"ServiceName", name);
    // The control is cast to the plain number that ServiceControlHandler switches on, so the
    // platform's values must equal the SERVICE_CONTROL_ constants: a shut-down has to arrive as 5.
    bool ran = qz::platform::RunServiceDispatcher(
        [run] { ServiceMain(run); },
        [](qz::platform::ServiceControl control) {
            ServiceControlHandler(static_cast<uint32_t>(control));
        },
        g_ForceDispatcher);
    // A false result leaves the flag alone: the body has not run, and the caller can still run it
    // in the normal way.
    if (ran) {
        g_ServiceHasRun = true;
    }
    return ran;
}

// Walks the states in order around the body: stopped, start pending, running, stop pending,
// stopped. Controls are accepted only from the running report on, with mask 5. The exit code of
// the body is not used.
void ServiceMain(qzRunFunction run) {
    ReportStatus(SERVICE_STOPPED, 0);
    ReportStatus(SERVICE_START_PENDING, 0);
    ReportStatus(SERVICE_RUNNING, kAcceptStop | kAcceptShutdown);
    ConsolePrintf(&g_Console, "Service started");
    // Blocks for the whole life of the program body; the reports below wait until it returns,
    // either by itself or because a control called StopEngine.
    run();
    // After a stop control the state is already 3 and this repeats it; when the body ended by
    // itself, this is the first report of the stop.
    ReportStatus(SERVICE_STOP_PENDING, kAcceptStop | kAcceptShutdown);
    // The mask drops to 0 while the stop is still pending, so the final stopped report follows a
    // state that takes no controls.
    ReportStatus(SERVICE_STOP_PENDING, 0);
    ReportStatus(SERVICE_STOPPED, 0);
}

// Only stop and shut-down change anything. Pause, continue and interrogate leave a console line,
// with the engine and g_Status untouched, and unknown controls are ignored.
void ServiceControlHandler(uint32_t control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            ConsolePrintf(&g_Console, "SERVICE_CONTROL_STOP");
            ReportStatus(SERVICE_STOP_PENDING, g_Status.controlsAccepted);
            // Asks for the end and returns at once; the stopped state is reported later by
            // ServiceMain, when the body has come back.
            StopEngine();
            break;
        case SERVICE_CONTROL_PAUSE:
            ConsolePrintf(&g_Console, "SERVICE_CONTROL_PAUSE");
            break;
        case SERVICE_CONTROL_CONTINUE:
            ConsolePrintf(&g_Console, "SERVICE_CONTROL_CONTINUE");
            break;
        case SERVICE_CONTROL_INTERROGATE:
            ConsolePrintf(&g_Console, "SERVICE_CONTROL_INTERROGATE");
            break;
        default:
            break;
    }
}

namespace {

// Console formats here take UTF-16 text for %ls, so UTF-8 strings pass through this first. Keep
// the result alive until the print call ends, as c_str() points into it.
std::u16string Wide(const std::string& text) {
    return qz::platform::FromUtf8(text.data(), text.size());
}

// Why the unit must not be written, or "" when it may (a name that is not plain is refused by
// the installer itself, with its error code). Every value reaches the unit file, whose lines a
// control character could split; the server needs no rights beyond its own files, so
// the superuser is refused unless the operator asks for it by a setting of its own.
std::string UnitRefusal(const qz::platform::ServiceUnit& unit) {
    // Comes before the check whose message quotes the path, so that a path with control characters
    // is never echoed to the console.
    if (qz::platform::HasControlCharacter(unit.program)) {
        return "the program's path holds a control character";
    }
    if (!qz::platform::IsValidUnitProgram(unit.program)) {
        return "the program's path " + unit.program +
               " holds a quote or a backslash, which the service manager refuses in a "
               "program's name";
    }
    // Must pass before the messages below quote the account name and before the name is looked up
    // in the system.
    if (qz::platform::HasControlCharacter(unit.user) ||
        !qz::platform::IsValidAccountName(unit.user)) {
        return "ServiceUser is not a valid account name (a letter or '_', then letters, digits, "
               "'_' or '-', at most 32)";
    }
    // The test for the superuser uses the looked-up id, not the name, so another account name that
    // maps to uid 0 is refused just like "root".
    const long userId = qz::platform::AccountUserId(unit.user);
    if (userId < 0) {
        return "ServiceUser " + unit.user + " is not an account on this system";
    }
    // Only the plain values: "1junk" must not read as 1.
    const std::string allowRoot = Narrow(g_Variables.Get(u"ServiceAllowRoot").Text());
    // Applies whatever the account is: with ServiceAllowRoot at "yes" even an unprivileged user is
    // refused. Empty passes and counts as no permission.
    if (!allowRoot.empty() && allowRoot != "0" && allowRoot != "1") {
        return "ServiceAllowRoot " + allowRoot + " is not 0 or 1";
    }
    if (userId == 0 && allowRoot != "1") {
        return "ServiceUser " + unit.user +
               " is the superuser (uid 0): the server would run with every right on the "
               "system; use an unprivileged account, or set ServiceAllowRoot to 1 to allow it";
    }
    return "";
}

}  // namespace

// Builds the unit from the variables, lets UnitRefusal judge it, and only then calls the
// installer. Each way out prints a line, except an unknown program path, which ends the command
// silently.
void InstallService() {
    const qzSharedString& name = g_Variables.Get(u"ServiceName").Text();
    std::string program = qz::platform::ExecutablePath();
    if (program.empty()) {
        return;
    }
    qz::platform::ServiceUnit unit;
    unit.folder = SettingOr(u"ServiceUnitFolder", "/etc/systemd/system");
    unit.name = Narrow(name);
    unit.program = program;
    // The service starts with its own name on the command line: for the name Alpha this ends in
    // "Service=Alpha", which leads the new process back to StartServiceDispatcher with that name.
    unit.arguments = "ForcePath=1 Server.cfg Service=" + unit.name;
    unit.user = SettingOr(u"ServiceUser", "nobody");
    unit.description = unit.name;
    const std::string refusal = UnitRefusal(unit);
    if (!refusal.empty()) {
        // The reason goes in as an argument and not as the format, so a percent sign in a path
        // prints as itself.
        ConsolePrintf(&g_Console, "^1Service not installed: %ls", Wide(refusal).c_str());
        return;
    }
    std::string verdict;
    int error = qz::platform::InstallServiceUnit(unit, &verdict);
    // The service manager's own words win over the error number, so the verdict is tested before
    // error is looked at.
    if (!verdict.empty()) {
        ConsolePrintf(&g_Console, "^1Service not installed: the service manager refuses it: %ls",
                      Wide(verdict).c_str());
    } else if (error == 0) {
        // Built for the message alone: the quotes show where the program's path ends, and the unit
        // itself gets path and arguments as separate fields.
        std::string line = "\"" + program + "\" " + unit.arguments;
        std::u16string command = qz::platform::FromUtf8(line.data(), line.size());
        ConsolePrintf(&g_Console, "Service installed succesfully at %ls", command.c_str());
    } else if (error == EEXIST) {
        ConsolePrintf(&g_Console, "Service already exitst");
    } else {
        ConsolePrintf(&g_Console, "Service failed installing. ErrorCode %d\n", error);
    }
}

void UninstallService() {
    // Folder and name must have the values they had at installation, or another unit is looked
    // for; the default folder has to stay the same as in InstallService.
    std::string folder = SettingOr(u"ServiceUnitFolder", "/etc/systemd/system");
    std::string name = Narrow(g_Variables.Get(u"ServiceName").Text());
    switch (qz::platform::RemoveServiceUnit(folder, name)) {
        case qz::platform::RemoveResult::Removed:
            ConsolePrintf(&g_Console, "Service uninstalled succesfully");
            break;
        case qz::platform::RemoveResult::Running:
            ConsolePrintf(&g_Console, "Service is still Running");
            break;
        case qz::platform::RemoveResult::AccessDenied:
            ConsolePrintf(&g_Console, "Access Denied while trying to remove service");
            break;
        // These two outcomes end the command without a console line.
        case qz::platform::RemoveResult::NotInstalled:
        case qz::platform::RemoveResult::Failed:
            break;
    }
}
