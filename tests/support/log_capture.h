// The log lines of one test. While a LogCapture lives, the log runs at level
// '1' and every line goes to the capture instead of standard error; the
// level it found is restored afterwards. Optionally the log's clock is fixed,
// so that time stamps and file names are known in advance.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_clock.h"
#include "log/log_print.h"

namespace pellion::test {

class LogCapture {
  public:
    static constexpr std::size_t kStampLength = 13;  // "HH:MM:SS.mmm "

    explicit LogCapture(std::optional<LocalTime> fixedTime = std::nullopt)
        : savedLevel_(LogLevel()), time_(fixedTime) {
        if (time_) {
            SetLocalTimeSource([this] {
                ++clockReads_;
                std::lock_guard lock(mutex_);
                return *time_;
            });
        }
        SetDebugOutputSink([this](std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(line);
            }
            changed_.notify_all();
        });
        SetLogLevel('1');
    }
    ~LogCapture() {
        SetLogLevel(savedLevel_);
        SetDebugOutputSink({});
        if (time_) SetLocalTimeSource({});
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // With a fixed clock: the time of the next lines, and how often the log
    // read its clock.
    void setTime(LocalTime time) {
        std::lock_guard lock(mutex_);
        time_ = time;
    }
    int clockReads() const { return clockReads_; }

    // Every line as written, time stamp included.
    std::vector<std::string> stampedLines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Every line without its time stamp.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const std::string& line : stampedLines()) result.push_back(Unstamped(line));
        return result;
    }
    // The lines that are not frame traces ("TX:", "RX:").
    std::vector<std::string> linesBesidesFrames() const {
        std::vector<std::string> result;
        for (std::string& line : lines()) {
            if (line.rfind("TX:", 0) != 0 && line.rfind("RX:", 0) != 0) {
                result.push_back(std::move(line));
            }
        }
        return result;
    }
    // A line that reads exactly `text`.
    bool contains(std::string_view text) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // How many lines hold `part`.
    int Count(std::string_view part) const {
        std::lock_guard lock(mutex_);
        return CountLocked(part);
    }
    // Waits until `count` lines hold `part`; false when `limit` ran out first.
    bool WaitFor(std::string_view part, int count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return CountLocked(part) >= count; });
    }
    // All lines in one text, for failure messages.
    std::string Dump() const {
        std::string all;
        for (const std::string& line : lines()) all += line;
        return all;
    }

  private:
    static std::string Unstamped(const std::string& line) {
        return line.size() > kStampLength ? line.substr(kStampLength) : line;
    }
    int CountLocked(std::string_view part) const {
        int n = 0;
        for (const std::string& line : lines_) n += line.find(part) != std::string::npos;
        return n;
    }

    char savedLevel_;
    std::optional<LocalTime> time_;
    std::atomic<int> clockReads_{0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace pellion::test
