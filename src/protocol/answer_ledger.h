// The answers each send of one command still owes. Answers carry no address:
// after a time-out and a resend the radio may answer every send, and an
// answer that comes late would otherwise be taken for the answer to the next
// command, and every later answer with it. The radio answers the frames it
// gets in the order it got them, so a frame is credited to the oldest send
// still waiting for its tag, and an error or unknown-command answer stands
// for the whole answer of the oldest send still waiting.
//
// Pure bookkeeping, no lock and no allocation: the exchange guards it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "protocol/expected_set.h"
#include "wire/frame.h"

namespace pellion {

class AnswerLedger {
  public:
    static constexpr std::size_t kMaxSends = 3;  // one command's sends

    // A new command: nothing sent, nothing owed.
    void Clear();

    // One send of a command that awaits `expectedTags` (as ExpectedSet::Fill
    // reads them). False, and nothing recorded, past kMaxSends sends or with
    // more tags than the set has slots.
    bool Sent(std::string_view expectedTags);
    // The last send never went out (the frame was refused before the write,
    // or the write failed to start): it owes nothing.
    void Withdraw();

    // A received frame's tag: true when a send owed it (and now does not).
    bool Credit(std::string_view tag);
    // An error or unknown-command answer: settles the oldest send still owing
    // and marks the command refused.
    void Refuse();

    // Sends whose answer is not complete yet.
    std::size_t OwingSends() const;
    std::size_t Sends() const { return sends_; }
    bool Refused() const { return refused_; }

  private:
    using Tag = std::array<char, kFrameTagLength>;  // '\0' first: owed no more
    using SendAnswer = std::array<Tag, ExpectedSet::kSlotCount>;

    static bool Owes(const SendAnswer& answer);

    std::array<SendAnswer, kMaxSends> owed_{};
    std::size_t sends_ = 0;
    bool refused_ = false;
};

}  // namespace pellion
