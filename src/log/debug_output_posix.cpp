/*
 * Writes the line to standard error without adding a line feed.
 */
#include "log/debug_output.h"

#include <cstdio>

namespace pellion {

void WriteDebuggerOutput(const char* line) {
    std::fputs(line, stderr);
}

}  // namespace pellion
