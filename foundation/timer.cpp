/*
 * Measures laps as differences of a monotonic count, and turns seconds into whole milliseconds for
 * sleeping.
 */
#include "foundation/timer.h"

#include "platform/os/clock.h"

#include <cmath>

qzTimer::qzTimer()
    : countsPerSecond_(static_cast<double>(qz::platform::kMonotonicCountsPerSecond)),
      lastCount_(qz::platform::MonotonicCount()) {}

void qzTimer::Start() {
    if (countsPerSecond_ > 0) {
        lastCount_ = qz::platform::MonotonicCount();
    }
}

float qzTimer::Lap() {
    if (countsPerSecond_ <= 0) {
        return 0.0f;
    }
    const int64_t now = qz::platform::MonotonicCount();
    const int64_t elapsed = now - lastCount_;
    // Reusing the reading that ended this lap leaves no gap before the next.
    lastCount_ = now;
    return static_cast<float>(static_cast<double>(elapsed) / countsPerSecond_);
}

uint32_t SleepMillisecondsFor(float seconds) {
    const float milliseconds = seconds * 1000.0f;
    // Out-of-range conversions to an integer are undefined: settle those first.
    if (!(milliseconds > 0.0f)) {
        // The negated test catches not-a-number too.
        return 0;
    }
    // The literal rounds to 4294967296 as a float; the next float below, 4294967040, still fits
    // the cast.
    if (milliseconds >= 4294967295.0f) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(std::trunc(milliseconds));
}

void SleepSeconds(float seconds) {
    qz::platform::SleepMilliseconds(SleepMillisecondsFor(seconds));
}
