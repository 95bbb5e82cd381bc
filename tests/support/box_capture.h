// The message boxes of one test: shown nowhere, recorded in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log/message_box.h"

namespace pellion::test {

struct RecordedBox {
    std::string text;
    BoxIcon icon;
    std::string caption;
};

// The installed handler holds `this`, hence no copying, and the destructor replaces it with an
// empty one before the members go.
class BoxCapture {
  public:
    BoxCapture() {
        SetMessageBoxHandler(
            [this](const std::string& text, BoxIcon icon, const std::string& caption) {
                std::lock_guard lock(mutex_);
                boxes_.push_back({text, icon, caption});
            });
    }
    ~BoxCapture() { SetMessageBoxHandler({}); }
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;

    // Returns a copy made under the lock, so a test can walk through it while further boxes are
    // being recorded.
    std::vector<RecordedBox> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedBox> boxes_;
};

}  // namespace pellion::test
