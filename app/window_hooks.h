// The engine's own window hooks, installed once by `qzEngine::Init`: typed characters go to
// the text input (console keys and line controls excepted), a moved window remembers where it
// is, and closing the window ends the main loop in an orderly shut-down instead of destroying
// the window first.
#pragma once

#include "app/window.h"

// Until the input system exists nothing receives typed characters; it sets this.
extern void (*g_CharReceiver)(uint32_t character);

class qzCharFilterHook : public qzWindowHook {
public:
    qzCharFilterHook();
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};

class qzMoveHook : public qzWindowHook {
public:
    qzMoveHook();
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};

class qzCloseHook : public qzWindowHook {
public:
    qzCloseHook();
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};

// Appends the three hooks above, in that order; later calls add nothing.
void InstallWindowHooks();
