// The main-loop process: the base of every module the engine runs on its stack (the engine
// itself, a level, the dedicated server, the in-game console, the loading screen...).
//
// The engine keeps one process current and a stack of covered ones below it. Each frame it calls
// the current process's UserInput and Update, renders it (and the covered ones while the current
// one fades in), and tells processes when they become current (Resume), stop being current
// (Suspend) and are dropped from the stack (Finish). A process raises its own `fade` from 0 to
// 1; the engine reads it to decide when covered processes stop rendering and are finished.
//
// Every process answers the console commands of its own command map. The map is changed only
// under `g_CommandLock`, because lines typed on other threads run under that lock too; look-ups
// happen on the engine's thread and take no lock.
#pragma once

#include "foundation/console_command.h"
#include "foundation/containers.h"
#include "foundation/lock.h"
#include "foundation/shared_string.h"

#include <cstdint>

// Guards every process's command map and the engine's pending command lines.
extern qzLock g_CommandLock;

class qzMLP {
public:
    enum Flags : uint32_t {
        kHandlesEngineUpdate = 1u << 0,  // calls the engine's input step itself
        kUpdateWhenCovered = 1u << 1,
        kKeepWhenCovered = 1u << 2,  // stays on the stack when covered processes are dropped
    };

    qzMLP();
    // The command objects are not deleted: they belong to whoever created them.
    virtual ~qzMLP();
    qzMLP(const qzMLP&) = delete;
    qzMLP& operator=(const qzMLP&) = delete;

    virtual void UserInput(float frameTime) {}
    virtual void Update(float frameTime) {}
    virtual void Render() {}
    virtual void Resume() {}   // becomes current
    virtual void Suspend() {}  // stops being current
    virtual void Finish() {}   // dropped from the stack while covered

    // An entry already present under the name (any case) stays; the command's owner is set all
    // the same.
    void AddCommand(qzConsoleCommand* command);
    // Erases whatever command the map holds under the command's name.
    void RemoveCommand(qzConsoleCommand* command);
    // True when the map knows the name, whatever the command did.
    bool TryRunCommand(const qzSharedString& name, const qzSharedString& arguments);

    const qzNameMap<qzConsoleCommand>& Commands() const { return commands_; }

    double timeActive = 0.0;  // seconds since the process last became current; every frame counts
    float fade = 0.0f;        // 0 hidden .. 1 fully shown
    qzSharedString name{u"Unknown MLP"};
    uint32_t flags = 0;

private:
    qzNameMap<qzConsoleCommand> commands_;
};
