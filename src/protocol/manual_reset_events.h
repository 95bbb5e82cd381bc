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
    static constexpr int kWaitTimeout = 0x102;   // neither event within the time-out
    static constexpr int kWaitAbandoned = -1;    // the pair was closed; no more waits
    static constexpr int kWaitInterrupted = -2;  // interrupted until cleared again

    void Set(int index);
    void Reset(int index);
    bool IsSet(int index) const;

    // Returns the lowest signalled index, kWaitTimeout, kWaitAbandoned once
    // Close() has been called, or kWaitInterrupted while interrupted and
    // neither event is set. Does not reset anything.
    int WaitAny(std::chrono::milliseconds timeout);

    // Ends every wait now and in the future (shutdown).
    void Close();
    bool Closed() const;

    // Ends every wait now and in the future until cleared (a line that is
    // gone), without touching the events.
    void SetInterrupted(bool interrupted);
    bool Interrupted() const;

  private:
    int Signalled() const;  // lock held

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_[2] = {false, false};
    bool closed_ = false;
    bool interrupted_ = false;
};

}  // namespace pellion
