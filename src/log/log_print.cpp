#include "log/log_print.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "config/config_block.h"
#include "log/log_format.h"

namespace pellion {
namespace {

constexpr std::size_t kLineBufferSize = 2048;   // bytes, one line
constexpr std::size_t kStampLength = 13;        // "HH:MM:SS.mmm "
constexpr std::size_t kMessageLimit = 1024;     // formatter output incl. terminator

std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
DebugOutputSink& Sink() {
    static DebugOutputSink s;
    return s;
}
std::FILE* logFile = nullptr;

signed char Level() { return static_cast<signed char>(ConfigBlock.ModeFlags[3]); }

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(LogMutex());
    Sink() = std::move(sink);
}

void LogPrint(const char* format, ...) {
    if (Level() < '1') return;

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&seconds, &local);

    std::lock_guard lock(LogMutex());
    if (Level() == '2' && logFile == nullptr) {
        char name[260];
        std::snprintf(name, sizeof name, "Pellion%02d%02d.txt", local.tm_hour, local.tm_min);
        logFile = std::fopen(name, "w");
        if (logFile == nullptr) ConfigBlock.ModeFlags[3] = '0';
    }

    char line[kLineBufferSize];
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min,
                  local.tm_sec, millis);
    std::memcpy(line, stamp, kStampLength);
    va_list args;
    va_start(args, format);
    FormatLogMessage(line + kStampLength, kMessageLimit, format, args);
    va_end(args);

    const std::size_t len = std::strlen(line);
    if (len > 20) {
        for (std::size_t i = len - 10; i <= len - 3; ++i) {
            if (line[i] == '\r' || line[i] == '\n') line[i] = '^';
        }
    }

    if (Level() == '2') {
        std::fputs(line, logFile);
    } else if (Sink()) {
        Sink()(std::string_view(line, len));
    } else {
        std::fputs(line, stderr);
    }
}

}  // namespace pellion
