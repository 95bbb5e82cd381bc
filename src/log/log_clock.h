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
};

// The current local time (or the installed source's).
LocalTime ReadLocalTime();

// For tests: replaces the clock; an empty function restores the system clock.
// Install it while no other thread logs.
using LocalTimeSource = std::function<LocalTime()>;
void SetLocalTimeSource(LocalTimeSource source);

}  // namespace pellion
