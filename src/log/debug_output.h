// The debugger output, where level-'1' log lines go when no test sink is
// installed: standard error on POSIX systems, OutputDebugStringA on Windows
// (seen by an attached debugger or a debug-output monitor).
#pragma once

namespace pellion {

// Hands one whole, NUL-terminated line over; errors are ignored.
void WriteDebuggerOutput(const char* line);

}  // namespace pellion
