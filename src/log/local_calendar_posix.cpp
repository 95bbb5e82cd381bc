/*
 * Converts with localtime_r, which fills the caller's struct instead of a shared one.
 */
#include "log/local_calendar.h"

namespace pellion {

bool ToLocalCalendar(std::time_t moment, std::tm& out) {
    return ::localtime_r(&moment, &out) != nullptr;
}

}  // namespace pellion
