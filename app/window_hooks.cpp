#include "app/window_hooks.h"

#include "app/engine.h"

void (*g_CharReceiver)(uint32_t character) = nullptr;

qzCharFilterHook::qzCharFilterHook() {
    messageIds.push_back(qz::platform::kMessageChar);
}

int64_t qzCharFilterHook::Handle(qzWindow*, uint32_t, uint64_t wParam, int64_t) {
    switch (wParam) {
        // Line controls are keys to the console, and the console keys must not type.
        case 9:
        case 10:
        case 13:
        case 27:
        case 96:
        case 126:
            return 0;
        default:
            break;
    }
    if (g_CharReceiver) {
        g_CharReceiver(static_cast<uint32_t>(wParam));
    }
    return 0;
}

qzMoveHook::qzMoveHook() {
    messageIds.push_back(qz::platform::kMessageMove);
}

int64_t qzMoveHook::Handle(qzWindow* window, uint32_t, uint64_t, int64_t) {
    window->StoreOuterRect();
    return 0;
}

qzCloseHook::qzCloseHook() {
    messageIds.push_back(qz::platform::kMessageClose);
}

int64_t qzCloseHook::Handle(qzWindow*, uint32_t, uint64_t, int64_t) {
    g_Engine.Stop();
    return 0;
}

void InstallWindowHooks() {
    // Process-wide and never removed, like the list that holds them.
    static qzCharFilterHook charFilter;
    static qzMoveHook move;
    static qzCloseHook close;
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    g_WindowHooks.push_back(&charFilter);
    g_WindowHooks.push_back(&move);
    g_WindowHooks.push_back(&close);
}
