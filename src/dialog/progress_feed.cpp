/*
 * Guards one meter with a mutex and counts positions fed against positions taken, so that several
 * pushes between two looks collapse into the newest one.
 */
#include "dialog/progress_feed.h"

namespace pellion {

bool ProgressFeed::Push(int pos, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    meter_.SetPos(pos, now);
    pos_ = pos;
    ++fed_;
    if (asked_) return false;
    asked_ = true;
    return true;
}

std::optional<ProgressFeed::Shown> ProgressFeed::TakeLocked() {
    if (taken_ == fed_) return std::nullopt;
    taken_ = fed_;
    return Shown{pos_, meter_.note()};
}

std::optional<ProgressFeed::Shown> ProgressFeed::Take() {
    std::lock_guard lock(mutex_);
    return TakeLocked();
}

std::optional<ProgressFeed::Shown> ProgressFeed::TakeOrRest() {
    std::lock_guard lock(mutex_);
    auto shown = TakeLocked();
    // Cleared under the same lock as the empty look, so no Push can slip in between and go
    // unasked.
    if (!shown) asked_ = false;
    return shown;
}

ProgressNote ProgressFeed::Set(int pos, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    meter_.SetPos(pos, now);
    pos_ = pos;
    taken_ = fed_;
    return meter_.note();
}

}  // namespace pellion
