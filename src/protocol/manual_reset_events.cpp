/*
 * Two event flags, a closed flag and an interrupted flag share one mutex and one condition
 * variable. Each setter changes its flag under the lock, and those that can end a wait then notify
 * all waiters, who judge the whole state afresh.
 */
#include "protocol/manual_reset_events.h"

namespace pellion {

void ManualResetEvents::Set(int index) {
    {
        std::lock_guard lock(mutex_);
        set_[index] = true;
    }
    changed_.notify_all();
}

void ManualResetEvents::Reset(int index) {
    std::lock_guard lock(mutex_);
    // No notify: clearing an event can't make a waiting thread's condition true.
    set_[index] = false;
}

bool ManualResetEvents::IsSet(int index) const {
    std::lock_guard lock(mutex_);
    return set_[index];
}

int ManualResetEvents::Signalled() const {
    // Order is precedence: closed hides both events, and a set event hides the interruption.
    if (closed_) return kWaitAbandoned;
    if (set_[kDoneEvent]) return kDoneEvent;
    if (set_[kCancelEvent]) return kCancelEvent;
    return interrupted_ ? kWaitInterrupted : kWaitTimeout;
}

int ManualResetEvents::WaitAny(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return Signalled() != kWaitTimeout; });
    // Still under the lock, so the answer matches the state that ended the wait.
    return Signalled();
}

void ManualResetEvents::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool ManualResetEvents::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ManualResetEvents::SetInterrupted(bool interrupted) {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = interrupted;
    }
    changed_.notify_all();
}

bool ManualResetEvents::Interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

}  // namespace pellion
