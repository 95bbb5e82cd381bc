#include "log/local_calendar.h"

namespace pellion {

bool ToLocalCalendar(std::time_t moment, std::tm& out) {
    // The C runtime's thread-safe form; its arguments come the other way round.
    return ::localtime_s(&out, &moment) == 0;
}

}  // namespace pellion
