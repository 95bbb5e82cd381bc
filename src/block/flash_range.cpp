#include "block/flash_range.h"

#include "block/hex_text.h"

namespace pellion {
namespace {

// The packaging tool writes the addresses as six hex digits; a shorter text
// still reads six characters of its 11-byte slot.
constexpr std::size_t kAddressDigits = 6;

std::optional<std::uint32_t> AddressFromText(const char (&text)[11]) {
    if (text[0] == '&') return std::nullopt;
    return ParseHexText(text, kAddressDigits);
}

}  // namespace

std::optional<std::uint32_t> FlashStartFromText(const ConfigBlockLayout& block) {
    return AddressFromText(block.FlashStartText);
}

std::optional<std::uint32_t> FlashEndFromText(const ConfigBlockLayout& block) {
    return AddressFromText(block.FlashEndText);
}

bool InFlashRange(std::uint32_t address) {
    return FlashStartValue <= address && address < ConfigBlock.FlashEndValue;
}

}  // namespace pellion
