// The dialog's loop on Linux: Qt's event loop of the thread that makes it.
// A posted call is one posted event to a receiver of our own; the calls
// themselves stay in our queue under our lock, so no callable crosses
// threads inside Qt. Qt drops a receiver's posted events when it is
// destroyed, and the queue goes with it.
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "dialog/ui_loop_qt.h"

namespace pellion {

namespace {

const QEvent::Type kPostedCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtUiLoop final : public QObject, public UiLoop {
  public:
    bool Post(unsigned /*message*/, Call call) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(call));
        }
        QCoreApplication::postEvent(this, new QEvent(kPostedCallEvent));
        return true;
    }

    void StartTimer(int id, std::chrono::milliseconds delay, Call onTimer) override {
        StopTimer(id);
        const int qtId = startTimer(delay);
        if (qtId != 0) timers_[qtId] = {id, std::move(onTimer)};
    }

    void StopTimer(int id) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.first == id) {
                killTimer(it->first);
                timers_.erase(it);
                return;
            }
        }
    }

    bool OnUiThread() const override { return QThread::currentThread() == thread(); }

    void Run() override {
        QEventLoop loop;
        running_ = &loop;
        loop.exec();
        running_ = nullptr;
    }

    void Quit() override {
        if (running_) running_->exit();
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != kPostedCallEvent) return QObject::event(event);
        Call call;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return true;
            call = std::move(posted_.front());
            posted_.pop_front();
        }
        call();
        return true;
    }

    void timerEvent(QTimerEvent* event) override {
        const auto it = timers_.find(event->timerId());
        if (it == timers_.end()) return;
        // Single-shot: gone before it runs, so that the call may start it again.
        killTimer(it->first);
        Call call = std::move(it->second.second);
        timers_.erase(it);
        call();
    }

  private:
    std::mutex mutex_;
    std::deque<Call> posted_;                     // guarded
    std::map<int, std::pair<int, Call>> timers_;  // Qt's id -> ours and its call
    QEventLoop* running_ = nullptr;               // Run's, while it runs
};

}  // namespace

QObject& LoopObject(UiLoop& loop) {
    return dynamic_cast<QtUiLoop&>(loop);
}

std::unique_ptr<UiLoop> MakeUiLoop() {
    return std::make_unique<QtUiLoop>();
}

}  // namespace pellion
