/*
 * Bounds each copy by the slot's size and each read by the first NUL or the slot's end.
 */
#include "block/text_slot.h"

#include <algorithm>
#include <cstring>

namespace pellion {

std::size_t CopyToSlot(std::span<char> slot, std::string_view text) {
    if (slot.empty()) return 0;
    // The return above keeps size() - 1 from wrapping; 4 bytes take "ABC" of "ABCDE".
    const std::size_t count = std::min(text.size(), slot.size() - 1);
    std::memcpy(slot.data(), text.data(), count);
    slot[count] = '\0';
    return count;
}

std::string_view SlotText(std::span<const char> slot) {
    const auto end = std::find(slot.begin(), slot.end(), '\0');
    return {slot.data(), static_cast<std::size_t>(end - slot.begin())};
}

}  // namespace pellion
