// The diagnostics log. LogLevel is ModeFlags position 3 of the ConfigBlock:
// below '1' off, '1' debugger output (standard error here), '2' the file
// "Pellion<HH><MM>.txt" in the current directory, above '2' as '1'.
#pragma once

#include <functional>
#include <string_view>

namespace pellion {

// printf-style line with a "HH:MM:SS.mmm " time stamp. Supports exactly
// %s %c %d %u %x %X with the '0' flag and a width; the message is cut at
// 1023 characters. Lines from different threads never mix.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where level-'1' lines go (the debugger output). Empty restores stderr.
// Tests install a sink to capture lines.
using DebugOutputSink = std::function<void(std::string_view line)>;
void SetDebugOutputSink(DebugOutputSink sink);

}  // namespace pellion
