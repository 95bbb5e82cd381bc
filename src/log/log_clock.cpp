/*
 * Answers a time request from the installed function if there is one, otherwise from the system
 * clock, split into local calendar fields and milliseconds.
 */
#include "log/log_clock.h"

#include <chrono>
#include <ctime>

#include "log/local_calendar.h"

namespace pellion {
namespace {
LocalTimeSource& Source() {
    // Built on first use, so it exists even when another static's initialiser asks for the time.
    static LocalTimeSource source;
    return source;
}
}  // namespace

LocalTime ReadLocalTime() {
    if (const LocalTimeSource& source = Source()) return source();
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds; 1,234,567 ms leaves 567.
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::tm local{};
    ToLocalCalendar(seconds, local);
    return {local.tm_hour,        local.tm_min,
            local.tm_sec,         static_cast<int>(sinceEpoch.count() % 1000),
            local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday};
}

void SetLocalTimeSource(LocalTimeSource source) {
    Source() = std::move(source);
}

}  // namespace pellion
