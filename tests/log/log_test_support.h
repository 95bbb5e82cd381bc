// Test support for anything that logs: a capture of the debugger output with
// a fixed clock, and a private current directory for the log file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "log/log_clock.h"
#include "log/log_print.h"

namespace pellion::test {

// Collects every level-'1' line and stamps lines with a fixed local time
// (counting how often the clock is read). Undone on destruction.
class CapturedLog {
  public:
    explicit CapturedLog(LocalTime time = {9, 5, 7, 42}) : time_(time) {
        SetLocalTimeSource([this] {
            ++clockReads_;
            std::lock_guard lock(mutex_);
            return time_;
        });
        SetDebugOutputSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~CapturedLog() {
        SetDebugOutputSink({});
        SetLocalTimeSource({});
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void setTime(LocalTime time) {
        std::lock_guard lock(mutex_);
        time_ = time;
    }
    int clockReads() const { return clockReads_; }

    // Whole lines as written, time stamp included.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines without their 13-character time stamp.
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const std::string& line : lines()) result.push_back(line.substr(13));
        return result;
    }

  private:
    LocalTime time_;
    std::atomic<int> clockReads_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A fresh directory made the current one (the log file lies there), removed
// with everything in it afterwards.
class ScopedCurrentDir {
  public:
    ScopedCurrentDir() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pellion-log-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScopedCurrentDir() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a text, each with its final line feed.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(begin, stop - begin));
        begin = stop;
    }
    return lines;
}

}  // namespace pellion::test
