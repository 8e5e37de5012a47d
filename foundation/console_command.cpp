/*
 * Turns each use of an unavailable command into one console line, ignoring its arguments.
 */
#include "foundation/console_command.h"

#include "foundation/console.h"

void qzNotAvailableCommand::Execute(const qzSharedString&) {
    ConsolePrintf(&g_Console, "%ls is not available yet: this version has no %ls", Name().CStr(),
                  missing_.CStr());
}
