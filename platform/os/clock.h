// The host's clock for the engine's timers and its sleep: a monotonic counter (unaffected by
// changes to the wall clock) read as a count of fixed-length ticks, and sleeping the calling
// thread for whole milliseconds.
#pragma once

#include <cstdint>

namespace qz::platform {

// Ticks of MonotonicCount per second.
constexpr int64_t kMonotonicCountsPerSecond = 1'000'000'000;

int64_t MonotonicCount();

// Sleeps at least the given time; 0 only gives up the rest of the thread's time slice.
void SleepMilliseconds(uint32_t milliseconds);

}  // namespace qz::platform
