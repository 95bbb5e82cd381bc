#include "log/log_print.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "log/log_clock.h"
#include "log/log_format.h"

namespace pellion {
namespace {

constexpr std::size_t kLineBufferSize = 2048;  // bytes, one line on the stack
constexpr std::size_t kMessageLimit = 1024;    // formatter output incl. terminator
constexpr std::size_t kFileNameSize = 260;     // bytes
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

void OpenLogFile(const LocalTime& now) {
    char name[kFileNameSize];
    std::snprintf(name, sizeof name, "Pellion%02d%02d.txt", now.hour, now.minute);
    logFile = std::fopen(name, "w");
    if (logFile == nullptr) levelByte.store('0', std::memory_order_relaxed);
}

void WriteDebugOutput(std::string_view line) {
    if (Sink()) {
        Sink()(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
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
        std::fputs(line, logFile);
    } else {
        WriteDebugOutput(std::string_view(line, length));
    }
}

}  // namespace pellion
