/*
 * Splits a time in seconds into whole minutes and the seconds left over, and prints the pair
 * through the caller's format. Both formatting functions go through SplitRaceTime, so its limits
 * hold for all their text.
 */
#include "race/rules/race_time.h"

#include <cmath>
#include <cstdint>

void SplitRaceTime(float seconds, bool wholeSeconds, int32_t& minutes, double& rest) {
    float x = seconds;
    // The negated test also catches not-a-number, which compares false with everything.
    if (!(x >= 0.0f)) {
        x = 0.0f;  // negative and not-a-number
    }
    // The largest float below 2^31 minutes: a larger count would overflow the int32.
    constexpr float kMaximumMinutes = 2147483520.0f;
    float minutesFloat = std::trunc(x / 60.0f);
    if (!(minutesFloat <= kMaximumMinutes)) {
        minutesFloat = kMaximumMinutes;
    }
    minutes = static_cast<int32_t>(minutesFloat);
    // 83.25 gives 1 minute and 23.25 seconds here, floored to 23 when wholeSeconds is set.
    rest = static_cast<double>(x) - 60.0 * static_cast<double>(minutes);
    if (rest >= 60.0) {
        rest = 0.0;  // a clamped time keeps no meaningful seconds
    }
    if (wholeSeconds) {
        rest = std::floor(rest);
    }
    if (rest < 0.00001) {
        rest = 0.00001;
    }
}

void FormatRaceTimeTo(qzSharedString& out, float seconds, const char16_t* format,
                      bool wholeSeconds) {
    int32_t minutes = 0;
    double rest = 0.0;
    SplitRaceTime(seconds, wholeSeconds, minutes, rest);
    out.Format(format, minutes, rest);
}

qzSharedString FormatRaceTime(float seconds, const char16_t* format, bool wholeSeconds) {
    qzSharedString text;
    FormatRaceTimeTo(text, seconds, format, wholeSeconds);
    return text;
}
