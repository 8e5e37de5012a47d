/*
 * Wraps one platform event handle, made by the constructor and given back by Close.
 */
#include "foundation/event.h"

qzEvent::qzEvent(bool autoReset) : event_(qz::platform::CreateEvent(autoReset)) {}

void qzEvent::Set() {
    qz::platform::SetEvent(event_);
}

void qzEvent::Wait() {
    qz::platform::WaitEvent(event_);
}

void qzEvent::Close() {
    qz::platform::CloseEvent(event_);
    // The destructor calls Close again and must not pass on the freed handle.
    event_ = nullptr;
}
