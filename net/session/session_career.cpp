/*
 * Holds one non-owning pointer that connects the session to the installed career.
 */
#include "net/session/session_career.h"

namespace {
qzSessionCareer* g_SessionCareer = nullptr;
}  // namespace

void SetSessionCareer(qzSessionCareer* career) {
    g_SessionCareer = career;
}

qzSessionCareer* GetSessionCareer() {
    return g_SessionCareer;
}
