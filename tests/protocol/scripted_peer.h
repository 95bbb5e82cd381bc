// A radio stand-in for exchange tests. Every write is recorded; for send n the
// scripted answer frames go to the dispatcher one at a time, in order: on a
// stand-in user-interface thread (OnRxFrame, every frame posted as
// WM_RX_FRAME), or on a stand-in receive thread (OnLineFrame, as the program
// does it), whose hand-overs then run on the stand-in user-interface thread.
// Answers can also be dispatched inside the write (before the wait begins)
// or late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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

// Where the dispatcher meets the frames.
enum class Delivery { UiThread, ReceiveThread };

struct Answer {
    std::vector<std::string> frames;
    std::chrono::milliseconds delay{0};  // before the first frame is dispatched
    bool beforeWait = false;             // dispatched inside the write
    bool afterEarlierAnswers = false;    // the write returns once earlier answers were dispatched
};

class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::vector<Answer> script = {}, Delivery delivery = Delivery::UiThread)
        : script_(std::move(script)),
          delivery_(delivery),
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
                  .post = [this](std::function<void()> work) { Post(std::move(work)); },
              }) {
        SetMessageBoxHandler([this](const std::string& text, BoxIcon, const std::string&) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(text);
        });
        line_ = std::thread([this] { RunLineThread(); });
        ui_ = std::thread([this] { RunUiThread(); });
    }

    ~ScriptedPeer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        line_.join();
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

    // Queues a frame for delivery, due `delay` from now, behind whatever is
    // queued already (a writer of a test's own uses it).
    void Inject(std::string frame, std::chrono::milliseconds delay = {}) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::chrono::steady_clock::now() + delay, std::move(frame)});
        }
        changed_.notify_all();
    }

    // Waits until every queued answer has been dispatched, and what that
    // handed over has run.
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        changed_.wait(
            lock, [this] { return queue_.empty() && !lineBusy_ && posted_.empty() && !uiBusy_; });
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
            for (const auto& frame : answer.frames) Deliver(frame);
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

    void Deliver(const std::string& frame) {
        if (delivery_ == Delivery::UiThread) {
            dispatcher_.OnRxFrame(frame);
        } else {
            dispatcher_.OnLineFrame(frame);
        }
    }

    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(work));
        }
        changed_.notify_all();
    }

    // Delivers the queued frames, each when it is due.
    void RunLineThread() {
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
            lineBusy_ = true;
            lock.unlock();
            Deliver(item.frame);
            lock.lock();
            lineBusy_ = false;
            changed_.notify_all();
        }
    }

    // Runs what the dispatcher handed over, in order.
    void RunUiThread() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !posted_.empty(); });
            if (stop_) return;
            auto work = std::move(posted_.front());
            posted_.pop_front();
            uiBusy_ = true;
            lock.unlock();
            work();
            lock.lock();
            uiBusy_ = false;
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
    Delivery delivery_;
    mutable std::mutex mutex_;
    std::chrono::milliseconds lineTimePerWrite_{0};
    std::chrono::steady_clock::time_point lineClearAt_{};
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::deque<std::function<void()>> posted_;
    bool lineBusy_ = false;
    bool uiBusy_ = false;
    bool stop_ = false;
    std::vector<std::string> writes_, replies_, boxes_;
    std::vector<int> progress_;
    std::map<Display, std::string> texts_;
    CommandExchange exchange_;
    FrameDispatcher dispatcher_;
    std::thread line_;
    std::thread ui_;
};

}  // namespace pellion::test
