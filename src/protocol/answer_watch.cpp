/*
 * Records the first objection of a span under one mutex, as the feeding and reading threads
 * differ. Begin wipes the previous span's findings; End only stops recording, so the result can
 * still be read afterwards.
 */
#include "protocol/answer_watch.h"

namespace pellion {

namespace {

// Ready and busy: the statuses that object to nothing.
constexpr int kReadyStatus = 0;
constexpr int kBusyStatus = 1;

}  // namespace

void AnswerWatch::Begin() {
    std::lock_guard lock(mutex_);
    watching_ = true;
    first_.reset();
    gaveUp_ = false;
}

void AnswerWatch::End() {
    std::lock_guard lock(mutex_);
    watching_ = false;
}

void AnswerWatch::Refused(std::string_view tag) {
    std::lock_guard lock(mutex_);
    Object({.refusal = std::string(tag)});
}

void AnswerWatch::StatusReported(int status) {
    if (status == kReadyStatus || status == kBusyStatus) return;
    std::lock_guard lock(mutex_);
    Object({.refusal = {}, .status = status});
}

void AnswerWatch::OwedAnswersGivenUp() {
    std::lock_guard lock(mutex_);
    // Answers given up outside a span leave the flag alone.
    if (watching_) gaveUp_ = true;
}

std::optional<AnswerWatch::Objection> AnswerWatch::FirstObjection() const {
    std::lock_guard lock(mutex_);
    return first_;
}

bool AnswerWatch::OwedAnswersWereGivenUp() const {
    std::lock_guard lock(mutex_);
    return gaveUp_;
}

void AnswerWatch::Object(Objection objection) {
    // The first one wins: status 4 followed by "#CMDER" stays status 4.
    if (watching_ && !first_) first_ = std::move(objection);
}

}  // namespace pellion
