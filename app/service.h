// The dedicated server as a system service.
//
// "Service=name" on the command line hands the program body (the run function the entry was
// given) to the service dispatcher, which
// runs it on a service thread while the main thread waits for the service manager's controls; a
// stop or shut-down control clears the engine's run bit, so the main loop ends after its frame.
// Started by hand (not by the service manager), the dispatcher fails at once and the program runs
// normally. INSTALLSERVICE and UNINSTALLSERVICE write and delete the service's unit, named by the
// variable "ServiceName", in the folder of the variable "ServiceUnitFolder" (the system's unit
// folder by default); the service runs as the account in "ServiceUser" ("nobody" by default).
// The values reach a unit file, so a value holding a control character and an account name
// that is not plain are refused, and so is the superuser unless "ServiceAllowRoot" is 1.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

// The state last reported to the service manager, with the controls accepted then.
struct qzServiceStatus {
    uint32_t serviceType = 0x30;
    uint32_t currentState = 1;  // 1 stopped, 2 start pending, 3 stop pending, 4 running
    uint32_t controlsAccepted = 0;
};

enum : uint32_t {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTROL_STOP = 1,
    SERVICE_CONTROL_PAUSE = 2,
    SERVICE_CONTROL_CONTINUE = 3,
    SERVICE_CONTROL_INTERROGATE = 4,
    SERVICE_CONTROL_SHUTDOWN = 5,
};

// The program body: start-up, main loop and shut-down; returns the exit code.
using qzRunFunction = int (*)();

// Stores the name in "ServiceName" and runs the dispatcher, which runs `run` on the service
// thread; false when the process was not started by the service manager.
bool StartServiceDispatcher(const qzSharedString& name, qzRunFunction run);
void ServiceMain(qzRunFunction run);
void ServiceControlHandler(uint32_t control);
void InstallService();
void UninstallService();

// True once a service run has ended in this process.
bool ServiceHasRun();
const qzServiceStatus& CurrentServiceStatus();

// For tests: run the dispatcher even without a service manager.
void ForceServiceDispatcherForTesting(bool force);
