// The core console commands that every start-up registers on the engine, and the start-up
// values they set, which `RunEngine` reads before it opens the window and devices.
//
// Queue control: BLOCK, UNBLOCK, WAIT, FILE (run a command file at once), LOAD (queue it).
// MAP name word... makes a command that runs each word with the same arguments; UNMAP name or
// ALL removes MAP-made commands. VAR name value and GETVAR name set and print variables.
// APPNAME, WARNINGLEVEL, WINDOWED, DEBUG, INITENGINE, FORCE_PSM and FORCE_VSM set the values
// below. INSTALLSERVICE and UNINSTALLSERVICE manage the service unit. DETECTINSTANCE sets the
// write folder under the user's documents folder and ends a second running copy of the program
// with exit code -1.
//
// Commands of subsystems this program does not have yet (menus, fonts,
// the processes PUSHMLP would push) are accepted, so configuration files that name
// them go on, and each use logs that the command is not available yet. PUSHMLP with a name no
// process factory has logs "PushMLP ^1line^7 failed" (the names of the processes still to come
// say that they are not available yet).
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

// Registers the core commands on `g_Engine`; later calls do nothing.
void RegisterCoreCommands();

class qzMLP;

// A named maker of main-loop processes for PUSHMLP name arguments: the first factory whose
// name equals the name (case ignored) makes the process from the arguments, and the engine
// pushes and resumes it; with `unblock` set the command queue is resumed too. A factory that
// cannot make its process logs why and returns null: nothing is pushed then. The start-up
// adds the factories it has; the caller keeps each factory alive for the whole run.
class qzMLPFactory {
public:
    qzMLPFactory(const qzSharedString& name_, bool unblock_) : name(name_), unblock(unblock_) {}
    virtual ~qzMLPFactory() = default;
    virtual qzMLP* Create(const qzSharedString& arguments) = 0;

    qzSharedString name;
    uint8_t unblock = 0;
};
void AddMLPFactory(qzMLPFactory* factory);
// Takes a factory out again (tests, and factories that go before the engine).
void RemoveMLPFactory(qzMLPFactory* factory);
// A new process from the factory of that name (letter case ignored), made with `arguments`;
// null when no factory has the name or the factory could not make one (it has said why).
qzMLP* CreateMLP(const qzSharedString& name, const qzSharedString& arguments);

extern qzSharedString g_ApplicationName;  // "qzEngine Application"
extern int32_t g_LogLevel;                // 0
extern uint8_t g_Windowed;                // 0
// The debug flag of DEBUG is `g_Debug` (foundation/file_system.h): the file name check reads it.
extern uint8_t g_InitEngine;              // 1: open the window and the devices
extern int32_t g_PixelShaderModelLimit;   // 40: major x 10 + minor
extern int32_t g_VertexShaderModelLimit;  // 40

// The application name as one folder name: characters that no file name may hold become "_",
// and a name of dots only (or none) becomes "_".
qzSharedString ApplicationFolderName(const qzSharedString& name);
