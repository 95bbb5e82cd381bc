// A thread with a Qt event loop that runs the jobs handed to it, in order.
// The serial port lives here so that its reads are served by the loop while
// other threads write. Needs a QCoreApplication to exist.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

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

    // As Call, but gives up when the job has not started by deadline; a job
    // given up on never runs. A started job is waited for to its end.
    bool CallBefore(const std::function<void()>& job,
                    std::chrono::steady_clock::time_point deadline);

    // Ends the loop after the jobs already handed over. On the thread itself
    // it only asks the loop to end; the destructor joins later.
    void Stop();

    bool IsCurrent() const;
    std::uint32_t systemId() const { return systemId_; }  // kernel thread id, for the log

  private:
    bool Post(std::function<void()> job);

    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;  // jobs run as calls on this object
    std::mutex acceptMutex_;
    bool accepting_ = true;
    std::uint32_t systemId_ = 0;
};

}  // namespace pellion
