/*
 * Keeps the awaited tags in fixed slots, a NUL first character marking a free one; one mutex
 * covers filling, matching and queries.
 */
#include "protocol/expected_set.h"

#include <algorithm>

namespace pellion {

bool ExpectedSet::Fill(std::string_view expectedTags) {
    std::lock_guard lock(mutex_);
    // Cleared before the count check, so a refused fill leaves no tag of an earlier command.
    for (auto& slot : slots_) slot.fill('\0');
    const std::size_t count = ExpectedTagCount(expectedTags);
    if (count > kSlotCount) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(expectedTags.data() + i * kFrameTagLength, kFrameTagLength, slots_[i].begin());
    }
    return true;
}

ExpectedSet::MatchResult ExpectedSet::Match(std::string_view frame) {
    // The comparison below reads a full tag's length from the frame.
    if (frame.size() < kFrameTagLength) return MatchResult::NoSlot;
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot[0] == '\0') continue;  // an empty slot never matches, even a NUL-led frame
        if (std::equal(slot.begin(), slot.end(), frame.begin())) {
            // A tag expected twice holds two slots and needs two frames, since each frees one.
            slot.fill('\0');
            return EmptyLocked() ? MatchResult::Emptied : MatchResult::Cleared;
        }
    }
    return MatchResult::NoSlot;
}

// Can be true while later slots still wait.
bool ExpectedSet::FirstSlotEmpty() const {
    std::lock_guard lock(mutex_);
    return slots_[0][0] == '\0';
}

bool ExpectedSet::Empty() const {
    std::lock_guard lock(mutex_);
    return EmptyLocked();
}

// The caller holds mutex_, which is not recursive: Match calling Empty() instead would lock it
// twice.
bool ExpectedSet::EmptyLocked() const {
    return std::all_of(slots_.begin(), slots_.end(), [](const auto& s) { return s[0] == '\0'; });
}

std::array<std::string, ExpectedSet::kSlotCount> ExpectedSet::Slots() const {
    std::lock_guard lock(mutex_);
    std::array<std::string, kSlotCount> out;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        if (slots_[i][0] != '\0') out[i].assign(slots_[i].begin(), slots_[i].end());
    }
    return out;
}

}  // namespace pellion
