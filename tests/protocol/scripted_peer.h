// A radio stand-in for exchange tests. Every write is recorded; for send n the
// scripted answer frames go to a stand-in user-interface thread that hands
// them to the dispatcher one at a time, as the receive side would. Answers
// can also be dispatched inside the write (before the wait begins) or late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/message_box.h"
#include "protocol/command_exchange.h"
#include "protocol/frame_dispatcher.h"

namespace pellion::test {

// The dialog's displays the exchange and the dispatcher write.
enum class Display { Status, Message, CurrentVersion };

struct Answer {
    std::vector<std::string> frames;
    std::chrono::milliseconds delay{0};  // before the first frame is dispatched
    bool beforeWait = false;             // dispatched inside the write
    bool afterEarlierAnswers = false;    // the write returns once earlier answers were dispatched
};

class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::vector<Answer> script = {})
        : script_(std::move(script)),
          exchange_({
              .write = [this](const char* data, std::size_t count) { return Write(data, count); },
              .showStatus = [this](const std::string& text) { Record(Display::Status, text); },
              .showMessage = [this](const std::string& text) { Record(Display::Message, text); },
              .setProgressPos =
                  [this](int pos) {
                      std::lock_guard lock(mutex_);
                      progress_.push_back(pos);
                  },
              .lineClearAt =
                  [this] {
                      std::lock_guard lock(mutex_);
                      return lineClearAt_;
                  },
          }),
          dispatcher_(
              exchange_,
              {
                  .sendAck = [this] { Reply("ack"); },
                  .sendFrame = [this](char* frame) { Reply(frame); },
                  .sendModelReply = [this] { Reply("model"); },
                  .sendStatusReply = [this] { Reply("status"); },
                  .showMessage =
                      [this](const std::string& text) { Record(Display::Message, text); },
                  .showCurrentVersion =
                      [this](const std::string& text) { Record(Display::CurrentVersion, text); },
              }) {
        SetMessageBoxHandler([this](const std::string& text, BoxIcon, const std::string&) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(text);
        });
        ui_ = std::thread([this] { RunUiThread(); });
    }

    ~ScriptedPeer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        ui_.join();
        SetMessageBoxHandler({});
    }

    CommandExchange& exchange() { return exchange_; }
    FrameDispatcher& dispatcher() { return dispatcher_; }

    // A slow line: every write takes this long to cross it after the write
    // returned (as on a pseudo-terminal, which takes the bytes at once).
    void setLineTimePerWrite(std::chrono::milliseconds time) {
        std::lock_guard lock(mutex_);
        lineTimePerWrite_ = time;
    }

    // Queues a frame for the stand-in user-interface thread, due `delay` from
    // now, behind whatever is queued already (a writer of a test's own uses it).
    void Inject(std::string frame, std::chrono::milliseconds delay = {}) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::chrono::steady_clock::now() + delay, std::move(frame)});
        }
        changed_.notify_all();
    }

    // Waits until every queued answer has been dispatched.
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    std::vector<std::string> writes() const { return Locked(writes_); }
    std::vector<std::string> replies() const { return Locked(replies_); }
    std::vector<std::string> boxes() const { return Locked(boxes_); }
    std::vector<int> progress() const { return Locked(progress_); }
    std::string text(Display id) const {
        std::lock_guard lock(mutex_);
        const auto it = texts_.find(id);
        return it == texts_.end() ? std::string() : it->second;
    }

  private:
    struct Queued {
        std::chrono::steady_clock::time_point due;
        std::string frame;
    };

    template <class T>
    T Locked(const T& value) const {
        std::lock_guard lock(mutex_);
        return value;
    }

    long Write(const char* data, std::size_t count) {
        std::size_t send = 0;
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            writes_.emplace_back(data, count);
            send = writes_.size() - 1;
            lineClearAt_ = std::chrono::steady_clock::now() + lineTimePerWrite_;
            if (send < script_.size()) answer = script_[send];
        }
        if (answer.afterEarlierAnswers) WaitIdle();
        if (answer.beforeWait) {
            for (const auto& frame : answer.frames) dispatcher_.OnRxFrame(frame);
            return static_cast<long>(count);
        }
        {
            std::lock_guard lock(mutex_);
            const auto due = std::chrono::steady_clock::now() + answer.delay;
            for (const auto& frame : answer.frames) queue_.push_back({due, frame});
        }
        changed_.notify_all();
        return static_cast<long>(count);
    }

    void RunUiThread() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            const auto item = queue_.front();
            if (std::chrono::steady_clock::now() < item.due) {
                changed_.wait_until(lock, item.due, [this] { return stop_; });
                continue;
            }
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            dispatcher_.OnRxFrame(item.frame);
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    void Record(Display id, const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_[id] = text;
    }
    void Reply(std::string what) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(what));
    }

    std::vector<Answer> script_;
    mutable std::mutex mutex_;
    std::chrono::milliseconds lineTimePerWrite_{0};
    std::chrono::steady_clock::time_point lineClearAt_{};
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::vector<std::string> writes_, replies_, boxes_;
    std::vector<int> progress_;
    std::map<Display, std::string> texts_;
    CommandExchange exchange_;
    FrameDispatcher dispatcher_;
    std::thread ui_;
};

}  // namespace pellion::test
