#include "log/log_print.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "log/debug_output.h"
#include "log/local_calendar.h"
#include "log/log_clock.h"
#include "log/log_format.h"
#include "log/output_file.h"

namespace pellion {
namespace {

constexpr std::size_t kLineBufferSize = 2048;  // bytes, one line on the stack
constexpr std::size_t kMessageLimit = 1024;    // formatter output incl. terminator
constexpr std::size_t kFileNameSize = 260;     // bytes
constexpr const char* kAppendedRunLine = "-- Log start: another run in the same minute --\n";
static_assert(kLogStampLength + kMessageLimit <= kLineBufferSize);

// Guards the lazy file opening and the output, so that each line leaves
// whole and in the order of these calls, whatever the sink does.
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
DebugOutputSink& Sink() {
    static DebugOutputSink s;
    return s;
}
std::FILE* logFile = nullptr;  // opened once at level '2'; the program never closes it

// LogLevel is read by every thread and written by whichever thread first
// fails to create the file: one atomic byte, compared as a signed character
// so that bytes 0x80-0xFF count as "before '1'".
std::atomic<char> levelByte{'0'};
signed char Level() {
    return static_cast<signed char>(levelByte.load(std::memory_order_relaxed));
}

// The file was last written in this very minute (same day, hour and minute):
// by an earlier run, since the name holds the minute the file was opened.
bool WrittenThisMinute(const char* name, const LocalTime& now) {
    const std::optional<std::time_t> lastWrite = RegularFileWriteTime(name);
    std::tm written{};
    if (!lastWrite || !ToLocalCalendar(*lastWrite, written)) return false;
    return written.tm_year + 1900 == now.year && written.tm_mon + 1 == now.month &&
           written.tm_mday == now.day && written.tm_hour == now.hour &&
           written.tm_min == now.minute;
}

void OpenLogFile(const LocalTime& now) {
    char name[kFileNameSize];
    std::snprintf(name, sizeof name, "Pellion%02d%02d.txt", now.hour, now.minute);
    // A second run in the same minute keeps the first one's lines.
    const bool append = WrittenThisMinute(name, now);
    // The current directory may be shared: a link or a pipe planted under
    // the name is refused like a file that cannot be created, and said.
    std::string error;
    UniqueFd fd = OpenOutputFile(name, append ? OutputMode::Append : OutputMode::Replace, error);
    if (fd) logFile = ::fdopen(fd.get(), append ? "a" : "w");
    if (logFile == nullptr) {
        if (fd) error = std::strerror(errno);
        levelByte.store('0', std::memory_order_relaxed);
        std::fprintf(stderr,
                     "pellion: warning: the log file %s cannot be written (%s); logging is off\n",
                     name, error.c_str());
        return;
    }
    fd.release();  // the stream owns it now
    if (append) {
        char stamp[kLogStampLength + 1] = {};
        FormatLogStamp(stamp, now);
        std::fprintf(logFile, "\n%s%s", stamp, kAppendedRunLine);
    }
}

// line ends with a NUL at its length.
void WriteDebugOutput(std::string_view line) {
    if (Sink()) {
        Sink()(line);
    } else {
        WriteDebuggerOutput(line.data());
    }
}

}  // namespace

char LogLevel() {
    return levelByte.load(std::memory_order_relaxed);
}

void SetLogLevel(char level) {
    levelByte.store(level, std::memory_order_relaxed);
}

void SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(LogMutex());
    Sink() = std::move(sink);
}

void CloseLogFile() {
    std::lock_guard lock(LogMutex());
    if (logFile != nullptr) std::fclose(logFile);
    logFile = nullptr;
}

void LogPrint(const char* format, ...) {
    if (Level() < '1') return;

    const LocalTime now = ReadLocalTime();
    char line[kLineBufferSize];
    FormatLogStamp(line, now);
    va_list args;
    va_start(args, format);
    FormatLogMessage(line + kLogStampLength, kMessageLimit, format != nullptr ? format : "", args);
    va_end(args);
    const std::size_t length = std::strlen(line);
    MarkFrameLineEnds(line, length);

    std::lock_guard lock(LogMutex());
    if (Level() == '2' && logFile == nullptr) OpenLogFile(now);
    // After a failed open the level is '0' now, and this one line still goes
    // to the debugger output.
    if (Level() == '2') {
        // Each line reaches the file as it is written, so a run that ends
        // abnormally still leaves every line it logged.
        std::fputs(line, logFile);
        std::fflush(logFile);
    } else {
        WriteDebugOutput(std::string_view(line, length));
    }
}

}  // namespace pellion
