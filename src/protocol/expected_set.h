// The tags a command exchange still waits for: five slots of six characters.
// The worker fills the slots before it writes a command; the dispatcher, on
// the receive thread (on the user-interface thread for the radio's own
// requests), clears the first slot equal to each received frame's tag. The
// lock is held only while a slot is filled, cleared or tested, so the order
// of those steps is what makes the exchange work.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

#include "wire/frame.h"

namespace pellion {

class ExpectedSet {
  public:
    static constexpr std::size_t kSlotCount = 5;

    enum class MatchResult { NoSlot, Cleared, Emptied };

    // Clears every slot, then copies the tags of `expectedTags` (six characters
    // each, back to back; a remainder of one to five characters is ignored)
    // into slots 0, 1, ... Returns false and leaves all slots empty when the
    // text names more tags than there are slots.
    bool Fill(std::string_view expectedTags);

    // Clears the first slot equal to the frame's tag. Emptied when that slot
    // was the last one holding a tag.
    MatchResult Match(std::string_view frame);

    bool FirstSlotEmpty() const;
    bool Empty() const;
    // The slots as text, empty slots as "" (for tests and the log).
    std::array<std::string, kSlotCount> Slots() const;

  private:
    bool EmptyLocked() const;

    mutable std::mutex mutex_;
    std::array<std::array<char, kFrameTagLength>, kSlotCount> slots_{};
};

// The number of tags an expected-responses text names.
constexpr std::size_t ExpectedTagCount(std::string_view expectedTags) {
    return expectedTags.size() / kFrameTagLength;
}

}  // namespace pellion
