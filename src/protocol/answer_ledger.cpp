/*
 * Keeps one row of tags per send, filled by Sent and blanked slot by slot as answers arrive. Rows
 * stay in sending order, and searching from row 0 is what credits the oldest send first. Clear
 * must precede each command, or the rows of the last one would still count.
 */
#include "protocol/answer_ledger.h"

#include <algorithm>

namespace pellion {

void AnswerLedger::Clear() {
    for (auto& answer : owed_) {
        for (auto& tag : answer) tag.fill('\0');
    }
    sends_ = 0;
    refused_ = false;
}

bool AnswerLedger::Sent(std::string_view expectedTags) {
    const std::size_t count = ExpectedTagCount(expectedTags);
    if (sends_ >= kMaxSends || count > ExpectedSet::kSlotCount) return false;
    SendAnswer& answer = owed_[sends_++];
    for (auto& tag : answer) tag.fill('\0');
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(expectedTags.data() + i * kFrameTagLength, kFrameTagLength, answer[i].begin());
    }
    return true;
}

void AnswerLedger::Withdraw() {
    if (sends_ == 0) return;
    // Drops the newest row, so it must follow a Sent that returned true; otherwise an earlier send
    // would lose its record.
    --sends_;
    for (auto& tag : owed_[sends_]) tag.fill('\0');
}

bool AnswerLedger::Credit(std::string_view tag) {
    if (tag.size() < kFrameTagLength) return false;
    for (std::size_t s = 0; s < sends_; ++s) {
        for (Tag& owed : owed_[s]) {
            if (owed[0] != '\0' && std::equal(owed.begin(), owed.end(), tag.begin())) {
                // One frame blanks one slot: a tag owed by two sends needs two frames.
                owed.fill('\0');
                return true;
            }
        }
    }
    return false;
}

void AnswerLedger::Refuse() {
    refused_ = true;
    for (std::size_t s = 0; s < sends_; ++s) {
        // With send 1 answered and sends 2 and 3 owing, a refusal blanks all of send 2, and
        // OwingSends drops from 2 to 1.
        if (Owes(owed_[s])) {
            for (Tag& owed : owed_[s]) owed.fill('\0');
            return;
        }
    }
}

std::size_t AnswerLedger::OwingSends() const {
    return static_cast<std::size_t>(
        std::count_if(owed_.begin(), owed_.begin() + static_cast<long>(sends_), Owes));
}

bool AnswerLedger::Owes(const SendAnswer& answer) {
    return std::any_of(answer.begin(), answer.end(), [](const Tag& t) { return t[0] != '\0'; });
}

}  // namespace pellion
