// Frame timing and sleeping. `qzTimer` reads a monotonic high-resolution counter as seconds:
// Start marks a point, and each Lap gives the seconds since the previous Lap (or Start) and
// marks a new point, so a loop that calls Lap once per frame gets its frame times.
// `SleepSeconds` throttles a loop; it sleeps whole milliseconds, so very short requests give
// up the thread's time slice and no more.
#pragma once

#include <cstdint>

class qzTimer {
public:
    // A timer not yet started measures its first Lap from its construction.
    qzTimer();

    void Start();
    // Seconds since the previous Lap or Start; 0 when there is no counter to read.
    float Lap();

private:
    double countsPerSecond_;
    int64_t lastCount_;
};

// The milliseconds that SleepSeconds sleeps for: seconds x 1,000 truncated toward zero.
// Negative and not-a-number requests give 0 and requests beyond the range of a 32-bit count
// give the longest sleep.
uint32_t SleepMillisecondsFor(float seconds);

void SleepSeconds(float seconds);
