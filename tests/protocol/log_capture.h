// Captures the log lines (LogLevel '1') of one test, without their time stamps.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "config/config_defaults.h"
#include "log/log_print.h"

namespace pellion::test {

// Collects log lines in memory while the object lives: the constructor installs a sink that stores
// them, the destructor replaces it, and readers work on a copy taken under the mutex.
class LogCapture {
  public:
    LogCapture() {
        ConfigBlock.ModeFlags[3] = '1';
        SetDebugOutputSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            // "HH:MM:SS.mmm " precedes every message.
            lines_.emplace_back(line.size() > 13 ? line.substr(13) : line);
        });
    }
    ~LogCapture() {
        // The sink holds this, so it must be replaced before the members it writes to are
        // destroyed.
        SetDebugOutputSink({});
        RestoreConfigBlockDefaults();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines that are not frame traces ("TX:", "RX:").
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (auto& line : lines()) {
            // Searching back from position 0 matches a prefix only, so "TX:" further along keeps
            // the line.
            if (line.rfind("TX:", 0) != 0 && line.rfind("RX:", 0) != 0) out.push_back(line);
        }
        return out;
    }
    bool contains(std::string_view text) const {
        const auto all = lines();
        // Compares whole lines, so text needs the trailing newline if the logged line has one.
        return std::find(all.begin(), all.end(), text) != all.end();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pellion::test
