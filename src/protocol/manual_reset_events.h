// A pair of manual-reset events that one thread can wait on together: index 0
// is DoneEvent, index 1 is CancelEvent. The pair shares one lock so that a
// wait-any sees both at once and can prefer the lower index when both are set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellion {

class ManualResetEvents {
  public:
    static constexpr int kDoneEvent = 0;
    static constexpr int kCancelEvent = 1;
    static constexpr int kWaitTimeout = 0x102;  // neither event within the time-out
    static constexpr int kWaitAbandoned = -1;   // the pair was closed; no more waits

    void Set(int index);
    void Reset(int index);
    bool IsSet(int index) const;

    // Returns the lowest signalled index, kWaitTimeout, or kWaitAbandoned once
    // Close() has been called. Does not reset anything.
    int WaitAny(std::chrono::milliseconds timeout);

    // Ends every wait now and in the future (shutdown).
    void Close();
    bool Closed() const;

  private:
    int Signalled() const;  // lock held

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_[2] = {false, false};
    bool closed_ = false;
};

}  // namespace pellion
