// Captures log lines (level '1') and message boxes for the duration of a test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "log/log_print.h"
#include "log/message_box.h"

namespace pellion::test_support {

// The sink captures this, so the object must outlive every logging call that can reach it. The
// mutex lets other threads log while the test reads.
class LogCapture {
  public:
    LogCapture() : savedLevel_(ConfigBlock.ModeFlags[3]) {
        ConfigBlock.ModeFlags[3] = '1';
        SetDebugOutputSink([this](std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                // A line of 13 characters or fewer is kept whole, so substr never starts past the
                // end, which would throw.
                lines_.emplace_back(line.substr(line.size() > 13 ? 13 : 0));  // drop the stamp
            }
            // Notifying after the lock is released lets a woken waiter take the mutex at once.
            changed_.notify_all();
        });
    }
    ~LogCapture() {
        SetDebugOutputSink({});
        ConfigBlock.ModeFlags[3] = savedLevel_;
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts lines, not occurrences: a line that holds part twice adds one.
    int Count(std::string_view part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    // Waits until count lines hold part.
    bool WaitFor(std::string_view part, int count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // The predicate counts from the first captured line and runs before any waiting, so lines
        // logged before the call count too. Returns false if the limit passes first.
        return changed_.wait_for(lock, limit, [&] {
            int n = 0;
            for (const auto& l : lines_) n += l.find(part) != std::string::npos;
            return n >= count;
        });
    }
    std::string Dump() const {
        std::string all;
        // Goes through lines(), which locks and copies; holding the non-recursive mutex here as
        // well would deadlock.
        for (const auto& l : lines()) all += l;
        return all;
    }

  private:
    char savedLevel_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

struct RecordedBox {
    std::string text;
    BoxIcon icon;
};

// Boxes may come from other threads, so they are stored under the lock and handed out as a copy.
class BoxCapture {
  public:
    BoxCapture() {
        SetMessageBoxHandler([this](const std::string& text, BoxIcon icon, const std::string&) {
            std::lock_guard lock(mutex_);
            boxes_.push_back({text, icon});
        });
    }
    ~BoxCapture() { SetMessageBoxHandler({}); }
    std::vector<RecordedBox> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedBox> boxes_;
};

}  // namespace pellion::test_support
