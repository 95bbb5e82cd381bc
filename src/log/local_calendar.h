// The local calendar fields of a moment: the log's time stamps, its file's
// name, and the minute its file was last written. The C library's call that
// is safe on many threads at once is named differently on each system.
#pragma once

#include <ctime>

namespace pellion {

// The local time of `moment` into `out`; false when the system cannot say.
bool ToLocalCalendar(std::time_t moment, std::tm& out);

}  // namespace pellion
