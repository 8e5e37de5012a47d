// The wall-clock time of the machine's time zone, to the millisecond, as the engine's time
// stamps print it (log lines, file names of screenshots and reports).
#pragma once

namespace qz::platform {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

LocalTime CurrentLocalTime();

}  // namespace qz::platform
