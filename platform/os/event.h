// Host events for the engine's event wrapper: a flag that threads wait on until another thread
// sets it. An auto-reset event lets one waiter through per Set and clears itself; a
// manual-reset event stays set and lets every waiter through. Events start cleared.
//
// A null event is what a failed creation gives: setting it does nothing and waiting on it
// returns at once.
#pragma once

namespace qz::platform {

struct Event;

// Null when the event cannot be made.
Event* CreateEvent(bool autoReset);
void SetEvent(Event* event);
// Blocks until the event is set; an auto-reset event is cleared again by the wait it releases.
void WaitEvent(Event* event);
// No thread may be waiting on the event any more.
void CloseEvent(Event* event);

}  // namespace qz::platform
