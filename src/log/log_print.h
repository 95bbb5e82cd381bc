// The diagnostics log. LogLevel, a character compared as a signed character,
// is given to the log by the start-up configuration (ModeFlags position 3 of
// the ConfigBlock, after the command line) with SetLogLevel: before '1' (also control characters
// and bytes 0x80-0xFF) off, '1' the debugger output (stderr; OutputDebugStringA on Windows), '2'
// the file "Pellion<HH><MM>.txt" in the current directory, named after the local time of its first
// line, any other value above '1' as '1'. When the file cannot be created, LogLevel falls to '0'
// for the rest of the run, the line of that attempt goes to the debugger output and a warning to
// stderr; a symbolic link or anything but a regular file under the name counts as a file that
// cannot be created (the directory may be shared, see output_file.h). A run that starts in the
// minute an earlier run's file was last written appends to it, after a blank line and a start line;
// otherwise the file is replaced. Each line is flushed to the file as it is written.
#pragma once

#include <functional>
#include <string_view>

namespace pellion {

// printf-style line with a "HH:MM:SS.mmm " time stamp; no line end is added.
// Supports exactly %s %c %d %u %x %X with the '0' flag and a width; the
// message is cut at 1023 characters. In a line longer than 20 characters, CR
// and LF at positions len-10..len-3 become '^' (a logged frame's own CR LF).
// Any thread; lines never mix. When logging is off it costs one comparison;
// when on, no heap use, and one write to the file per line.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The LogLevel character as LogPrint sees it. Every thread reads it through
// this call, because LogPrint may store '0' into it at any time. It is '0'
// (off) until SetLogLevel is called.
char LogLevel();
void SetLogLevel(char level);

// Where level-'1' lines go (the debugger output). Empty restores stderr.
// Tests install a sink to capture lines; the sink must not log itself.
using DebugOutputSink = std::function<void(std::string_view line)>;
void SetDebugOutputSink(DebugOutputSink sink);

// For tests: flushes and closes the log file, so that the next level-'2' line
// opens a new one. The program itself never closes the file.
void CloseLogFile();

}  // namespace pellion
