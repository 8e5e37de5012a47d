#include "app/service.h"

#include "app/run_engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "platform/os/file.h"
#include "platform/os/service.h"
#include "platform/text/text.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

constexpr uint32_t kAcceptStop = 1;
constexpr uint32_t kAcceptShutdown = 4;

std::mutex g_StatusLock;
qzServiceStatus g_Status;
std::atomic<bool> g_ServiceHasRun{false};
bool g_ForceDispatcher = false;

void ReportStatus(uint32_t state, uint32_t controlsAccepted) {
    std::lock_guard<std::mutex> guard(g_StatusLock);
    g_Status.currentState = state;
    g_Status.controlsAccepted = controlsAccepted;
}

std::string Narrow(const qzSharedString& text) {
    return qz::platform::ToUtf8(text.CStr(), text.Length());
}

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

void ForceServiceDispatcherForTesting(bool force) {
    g_ForceDispatcher = force;
}

bool StartServiceDispatcher(const qzSharedString& name) {
    g_Variables.Set(u"ServiceName", name);
    bool ran = qz::platform::RunServiceDispatcher(
        ServiceMain,
        [](qz::platform::ServiceControl control) {
            ServiceControlHandler(static_cast<uint32_t>(control));
        },
        g_ForceDispatcher);
    if (ran) {
        g_ServiceHasRun = true;
    }
    return ran;
}

void ServiceMain() {
    ReportStatus(SERVICE_STOPPED, 0);
    ReportStatus(SERVICE_START_PENDING, 0);
    ReportStatus(SERVICE_RUNNING, kAcceptStop | kAcceptShutdown);
    ConsolePrintf(&g_Console, "Service started");
    RunEngine();
    ReportStatus(SERVICE_STOP_PENDING, kAcceptStop | kAcceptShutdown);
    ReportStatus(SERVICE_STOP_PENDING, 0);
    ReportStatus(SERVICE_STOPPED, 0);
}

void ServiceControlHandler(uint32_t control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            ConsolePrintf(&g_Console, "SERVICE_CONTROL_STOP");
            ReportStatus(SERVICE_STOP_PENDING, g_Status.controlsAccepted);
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
    unit.arguments = "ForcePath=1 Server.cfg Service=" + unit.name;
    unit.user = SettingOr(u"ServiceUser", "nobody");
    unit.description = unit.name;
    int error = qz::platform::InstallServiceUnit(unit);
    if (error == 0) {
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
        case qz::platform::RemoveResult::NotInstalled:
        case qz::platform::RemoveResult::Failed:
            break;
    }
}
