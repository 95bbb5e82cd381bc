// Fixed-width text slots: a NUL-terminated text in a slot of N bytes holds at
// most N - 1 characters. Every write into a slot goes through CopyToSlot, so
// that no option argument or reply can run past its field.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace pellion {

// Copies at most slot.size() - 1 characters of text and a terminator to the
// start of the slot; what follows the terminator inside the slot is left as it
// was (the rest of a placeholder may stay behind it). Returns the number of
// characters copied. A slot of size 0 is left untouched.
std::size_t CopyToSlot(std::span<char> slot, std::string_view text);

template <std::size_t N>
std::size_t CopyToSlot(char (&slot)[N], std::string_view text) {
    return CopyToSlot(std::span<char>(slot, N), text);
}

// The text of a slot: up to its terminator, or the whole slot when a writer
// outside this program left it without one.
std::string_view SlotText(std::span<const char> slot);

template <std::size_t N>
std::string_view SlotText(const char (&slot)[N]) {
    return SlotText(std::span<const char>(slot, N));
}

}  // namespace pellion
