// The local time the log stamps its lines with and names its file after.
// Tests install a fixed time so that stamps and file names are deterministic.
#pragma once

#include <functional>

namespace pellion {

struct LocalTime {
    int hour = 0;         // 0-23
    int minute = 0;       // 0-59
    int second = 0;       // 0-60
    int millisecond = 0;  // 0-999
    // The date, for telling the minutes of different days apart; 0 when
    // unknown (a test's fixed time may leave it so).
    int year = 0;   // e.g. 2025
    int month = 0;  // 1-12
    int day = 0;    // 1-31
};

// The current local time (or the installed source's).
LocalTime ReadLocalTime();

// For tests: replaces the clock; an empty function restores the system clock.
// Install it while no other thread logs.
using LocalTimeSource = std::function<LocalTime()>;
void SetLocalTimeSource(LocalTimeSource source);

}  // namespace pellion
