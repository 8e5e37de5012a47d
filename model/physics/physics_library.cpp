/*
 * Opens and closes ODE behind a registration count, so that the first registration does the
 * start-up, the last shut-down undoes it and the calls between only move the count.
 */
#include "model/physics/physics_library.h"

#include "foundation/console.h"

#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>

namespace {

int g_Registrations = 0;

// The library's warnings (a refused mass, a degenerate shape) go to the console like ours.
void PrintLibraryMessage(int number, const char* message, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, message, args);
    ConsolePrintf(&g_Console, "qzPhysics: library message %d: %s", number, text);
}

}  // namespace

void RegisterPhysics() {
    if (g_Registrations++ > 0) {
        return;
    }
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    dSetMessageHandler(&PrintLibraryMessage);
}

void ShutdownPhysics() {
    // Without this return the count would fall to -1, and the next registration would start ODE
    // yet leave IsPhysicsRegistered false.
    if (g_Registrations == 0) {
        ConsolePrintf(&g_Console, "qzPhysics: shut down without a registration");
        return;
    }
    if (--g_Registrations == 0) {
        dSetMessageHandler(nullptr);
        dCloseODE();
    }
}

bool IsPhysicsRegistered() {
    return g_Registrations > 0;
}

void ResetPhysicsRandom() {
    dRandSetSeed(0);
}
