/*
 * Stands in for online screens that are not built: a message leads to one console line per class,
 * and the two timed steps do their small part.
 */
#include "net/online/menus/pending_functions.h"

#include "foundation/console.h"
#include "net/online/room_config.h"

#include <set>

void SayOnlineFunctionNotAvailable(const qzEntity& function, const char* screen) {
    static std::set<int32_t> told;
    // One set serves all callers, so a class speaks once whichever message came first.
    if (!told.insert(function.GetTypeId()).second) {
        return;
    }
    ConsolePrintf(&g_Console, "%ls is not available yet: this version has no %s",
                  function.GetTypeName()->CStr(), screen);
}

void qzOnlineFunctionToCome::OnMenuEnabled(qzMenuEnabledMsg* payload) {
    Say();
    payload->enabled = 0;
}

void qzTVLRace::Step(float) {
    if (joinPending != 0) {
        joinPending = 0;
        Say();
    }
}

void qzTVLRoomCountdown::Step(float seconds) {
    if (qzRoomConfig* room = RoomConfig()) {
        room->countdownElapsed += seconds;
    }
}
