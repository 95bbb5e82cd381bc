/*
 * Passes the line on to the Windows debugger output as it is.
 */
#include "log/debug_output.h"

#include <windows.h>

namespace pellion {

void WriteDebuggerOutput(const char* line) {
    ::OutputDebugStringA(line);
}

}  // namespace pellion
