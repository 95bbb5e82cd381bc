// The bar's latest state on its way from the worker to the user-interface
// thread. A worker that writes must never wait for that thread, and one wake
// of it per chunk would cost more than the chunk: so the worker feeds each
// position in here, where the meter takes it at once (the rate and the time
// left count every chunk), and asks the user-interface thread to look only
// when that thread is not due to look already. That thread shows the latest
// position, looks again every kShowInterval while positions keep coming, and
// rests once a look finds nothing new: at most about 30 updates a second,
// each from the latest values, and none while nothing moves.
//
// Thread-safe. It knows no threads itself: the dialog posts the asks and
// keeps the interval.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "dialog/progress_meter.h"
#include "dialog/progress_note.h"

namespace pellion {

class ProgressFeed {
  public:
    using Clock = ProgressMeter::Clock;
    static constexpr std::chrono::milliseconds kShowInterval{33};  // about 30 updates a second

    struct Shown {
        int pos;
        ProgressNote note;
    };

    // The worker: a new position at `now`. True when the caller must ask the
    // user-interface thread to look (it neither was asked nor looks again
    // by itself); false while it is due to look anyway.
    bool Push(int pos, Clock::time_point now);

    // The user-interface thread's look: what changed since the last look,
    // or nothing. Take leaves the asking as it is; TakeOrRest, the look
    // again after an interval, rests when it finds nothing, so that the next
    // Push asks again.
    std::optional<Shown> Take();
    std::optional<Shown> TakeOrRest();

    // The user-interface thread moves the bar itself and shows it at once:
    // the note to show with it. A position fed before and not yet taken is
    // not shown after it.
    ProgressNote Set(int pos, Clock::time_point now);

    // Any other change to the meter (range, write start and end, a resend,
    // reset), made under the feed's lock; the note to show after it.
    template <class MeterChange>
    ProgressNote Change(MeterChange&& change) {
        std::lock_guard lock(mutex_);
        change(meter_);
        return meter_.note();
    }

  private:
    std::optional<Shown> TakeLocked();

    mutable std::mutex mutex_;
    ProgressMeter meter_;
    int pos_ = 0;
    std::uint64_t fed_ = 0;    // positions fed so far
    std::uint64_t taken_ = 0;  // of them, shown
    bool asked_ = false;       // the user-interface thread is due to look
};

}  // namespace pellion
