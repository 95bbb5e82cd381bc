// A thread with a Qt event loop that runs the jobs handed to it, in order.
// The serial port lives here so that its reads are served by the loop while
// other threads write. Needs a QCoreApplication to exist (Qt refuses event
// loops without one); it need not run its own loop.
//
// Jobs and their results pass through a queue of ours under a std::mutex;
// Qt only wakes the loop. So every hand-over between threads is one that
// checking tools (ThreadSanitizer) can see.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;
class QObject;

namespace pellion {

class PortThread {
  public:
    explicit PortThread(const char* name);
    // Runs the jobs already handed over, ends the loop and joins. Must not
    // run on the thread itself.
    ~PortThread();
    PortThread(const PortThread&) = delete;
    PortThread& operator=(const PortThread&) = delete;

    // Runs job on the thread and waits for it; on the thread itself runs it
    // at once. False when the thread no longer takes jobs.
    bool Call(const std::function<void()>& job);

    // Ends the loop after the jobs already handed over and joins. On the
    // thread itself it only asks the loop to end; the destructor joins.
    void Stop();

    bool IsCurrent() const { return std::this_thread::get_id() == id_; }
    std::uint32_t systemId() const { return systemId_; }  // kernel thread id, for the log

  private:
    class Waker;

    void Run(const char* name);
    bool Post(std::function<void()> job);
    void RunQueued();  // on the thread

    std::mutex mutex_;  // guards everything down to thread_
    std::condition_variable started_;
    std::deque<std::function<void()>> jobs_;
    QObject* waker_ = nullptr;  // on the thread's stack while its loop runs
    bool accepting_ = true;
    bool running_ = false;

    // Written by the thread before it announces itself; fixed afterwards.
    std::thread::id id_;
    std::uint32_t systemId_ = 0;
    QEventLoop* loop_ = nullptr;  // the thread's own

    std::thread thread_;
};

}  // namespace pellion
