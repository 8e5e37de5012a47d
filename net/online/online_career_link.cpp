/*
 * Passes race name changes on to the installed career link; without one, only the first dropped
 * change is reported and later ones are silent.
 */
#include "net/online/online_career_link.h"

#include "foundation/console.h"

namespace {
qzOnlineCareerLink* g_link = nullptr;
}  // namespace

void SetOnlineCareerLink(qzOnlineCareerLink* link) {
    g_link = link;
}

void SetOnlineCurrentRaceName(const qzSharedString& name) {
    if (g_link != nullptr) {
        g_link->SetCurrentRaceName(name);
        return;
    }
    static bool told = false;
    if (!told) {
        told = true;
        ConsolePrintf(&g_Console, "The online service has no career whose race name it can set");
    }
}
