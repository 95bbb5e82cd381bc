// Building one log line: the time stamp, the message formatter (the subset of
// printf the program uses) and the marking of a logged frame's line ends.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "log/log_clock.h"

namespace pellion {

inline constexpr std::size_t kLogStampLength = 13;  // "HH:MM:SS.mmm "

// Writes "%02d:%02d:%02d.%03d " (hour, minute, second, millisecond) into
// out[0..12]; no terminator. Fields out of their range are clamped so the
// stamp keeps its 13 characters.
void FormatLogStamp(char* out, const LocalTime& time);

// %s %c %d %u %x %X with the flag '0' and a width (an 'l' before d u x X reads
// a long), and "%%". Writes at most size-1 characters and a terminator; never
// more. At a conversion it does not know it copies the rest of the format as
// it stands and reads no further argument, so a stray conversion can never
// make a later %s read the wrong argument. Returns the characters written.
std::size_t FormatLogMessage(char* out, std::size_t size, const char* format, va_list args);

// In a line longer than 20 characters, CR and LF at positions
// length-10..length-3 become '^': the CR LF of a frame shown in brackets,
// while the line's own final line feed stays.
void MarkFrameLineEnds(char* line, std::size_t length);

}  // namespace pellion
