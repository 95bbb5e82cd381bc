// FlashRange: FlashStartValue (inclusive) to ConfigBlock.FlashEndValue
// (exclusive), 24-bit flash addresses. The S-record import keeps only records
// that start inside it, the write procedure sends only chunks inside it.
#pragma once

#include <cstdint>
#include <optional>

#include "block/config_block.h"

namespace pellion {

// The range's ends as a block's address texts give them: each text that does
// not begin with '&' (the unset placeholder) is read as exactly six hex
// characters, whatever its length. Nothing for an unset text.
std::optional<std::uint32_t> FlashStartFromText(const ConfigBlockLayout& block);
std::optional<std::uint32_t> FlashEndFromText(const ConfigBlockLayout& block);

// FlashStartValue <= address < ConfigBlock.FlashEndValue, unsigned.
bool InFlashRange(std::uint32_t address);

}  // namespace pellion
