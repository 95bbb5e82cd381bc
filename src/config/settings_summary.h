// The eleven-line settings summary logged once at start, after all options
// have acted (so a LogLevel set by /s already applies).
#pragma once

namespace pellion {

void LogSettingsSummary();

}  // namespace pellion
