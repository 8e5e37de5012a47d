/*
 * Pairs a flag with a mutex and a condition variable, so that SetEvent can wake threads blocked in
 * WaitEvent.
 */
#include "platform/os/event.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace qz::platform {

struct Event {
    explicit Event(bool autoReset) : autoReset(autoReset) {}

    const bool autoReset;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

Event* CreateEvent(bool autoReset) {
    return new (std::nothrow) Event(autoReset);
}

void SetEvent(Event* event) {
    if (!event) {
        return;
    }
    std::lock_guard<std::mutex> lock(event->mutex);
    event->signalled = true;
    if (event->autoReset) {
        event->changed.notify_one();
    } else {
        event->changed.notify_all();
    }
}

void WaitEvent(Event* event) {
    if (!event) {
        return;
    }
    std::unique_lock<std::mutex> lock(event->mutex);
    // The predicate absorbs spurious wake-ups and returns at once when the event was set
    // beforehand.
    event->changed.wait(lock, [event] { return event->signalled; });
    if (event->autoReset) {
        // Cleared under the lock that saw it set; two sets before a wait release one waiter.
        event->signalled = false;
    }
}

void CloseEvent(Event* event) {
    delete event;
}

}  // namespace qz::platform
