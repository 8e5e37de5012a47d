// Race times as text: minutes and seconds in a caller's format, such as "%d:%05.2f" (one int32
// for the minutes, one double for the seconds), as the race rules, the HUD and the front-end
// menus show them.
//
//     qzSharedString text = FormatRaceTime(83.25f, u"%d:%05.2f", true);   // "1:23.00"
//
// Negative and undefined times count as 0; the seconds left after the minutes never drop below
// 0.00001 (so 0 prints as "0:00.00"); with the whole-seconds flag they are floored first. Times
// too large for an int32 of minutes are clamped to the largest whole number of minutes a float
// keeps below 2^31, so an absurd time prints a large number instead of overflowing.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

inline constexpr char16_t kRaceTimeFormat[] = u"%d:%05.2f";

// The minutes and the seconds left over that the formats below print.
void SplitRaceTime(float seconds, bool wholeSeconds, int32_t& minutes, double& rest);
void FormatRaceTimeTo(qzSharedString& out, float seconds, const char16_t* format,
                      bool wholeSeconds);
qzSharedString FormatRaceTime(float seconds, const char16_t* format = kRaceTimeFormat,
                              bool wholeSeconds = true);
