// The log's message formatter: the subset of printf the program uses
// (%s %c %d %u %x %X, flag '0', a width). Writes at most size-1 characters
// and a terminator; never more.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace pellion {

// Returns the number of characters written (without the terminator).
std::size_t FormatLogMessage(char* out, std::size_t size, const char* format, va_list args);

}  // namespace pellion
