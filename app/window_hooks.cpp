/*
 * Connects window messages to the engine and to a playing movie. Each hook names its message id in
 * its constructor and acts in Handle, which WindowProc calls. qzEngineWindowHooks holds three of
 * them and keeps them in g_WindowHooks for its own lifetime; the movie hook is not among them, so
 * its user has to register it.
 */
#include "app/window_hooks.h"

#include "app/engine.h"

#include <algorithm>

qzCharFilterHook::qzCharFilterHook(qzEngine& engine) : engine_(engine) {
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
    // An engine may have no input device; the character is then dropped, and the message still
    // counts as handled.
    if (qzInputDevice* input = engine_.Input()) {
        input->ReceiveChar(static_cast<uint32_t>(wParam));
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

qzCloseHook::qzCloseHook(qzEngine& engine) : engine_(engine) {
    messageIds.push_back(qz::platform::kMessageClose);
}

int64_t qzCloseHook::Handle(qzWindow*, uint32_t, uint64_t, int64_t) {
    // Only asks the main loop to end; the window stays in place, so the rest of the frame can
    // still use it.
    engine_.Stop();
    return 0;
}

qzMovieKeyHook::qzMovieKeyHook(qzMoviePlayState& movie) : movie_(movie) {
    messageIds.push_back(qz::platform::kMessageKeyDown);
}

int64_t qzMovieKeyHook::Handle(qzWindow*, uint32_t, uint64_t wParam, int64_t) {
    constexpr uint64_t kEscape = 27;
    constexpr uint64_t kReturn = 13;
    if (wParam == kEscape || wParam == kReturn) {
        movie_.playing = 0;
        // Cleared along with playing, so that a skipped movie is not taken for one that ran to its
        // end.
        movie_.completed = 0;
    }
    return 0;
}

// The list gets pointers to this object's own members, so the object must not move while
// registered, which is why copying is deleted. The engine must outlive it, as two hooks keep a
// reference.
qzEngineWindowHooks::qzEngineWindowHooks(qzEngine& engine) : charFilter_(engine), close_(engine) {
    g_WindowHooks.push_back(&charFilter_);
    g_WindowHooks.push_back(&move_);
    g_WindowHooks.push_back(&close_);
}

// Runs before the members are destroyed, so the list never holds a pointer to a dead hook. Each
// hook is found by address, which leaves other owners' hooks in their order; one already gone is
// no error.
qzEngineWindowHooks::~qzEngineWindowHooks() {
    for (qzWindowHook* hook :
         {static_cast<qzWindowHook*>(&charFilter_), static_cast<qzWindowHook*>(&move_),
          static_cast<qzWindowHook*>(&close_)}) {
        g_WindowHooks.erase(std::remove(g_WindowHooks.begin(), g_WindowHooks.end(), hook),
                            g_WindowHooks.end());
    }
}
