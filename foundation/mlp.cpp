/*
 * Keeps a process's console commands in a map by name and runs them on request.
 */
#include "foundation/mlp.h"

qzMLP::qzMLP() = default;

qzMLP::~qzMLP() = default;

void qzMLP::AddCommand(qzConsoleCommand* command) {
    // The lock covers the command's owner too, so map and owner change under one hold.
    qzLockGuard guard(g_CommandLock);
    commands_.emplace(command->Name().Clone(), command);
    command->owner_ = this;
}

void qzMLP::RemoveCommand(qzConsoleCommand* command) {
    qzLockGuard guard(g_CommandLock);
    commands_.erase(command->Name());
    command->owner_ = nullptr;
}

bool qzMLP::TryRunCommand(const qzSharedString& name, const qzSharedString& arguments) {
    qzConsoleCommand* command = nullptr;
    if (!FindInNameMap(commands_, name, command)) {
        return false;
    }
    command->Execute(arguments);
    return true;
}
