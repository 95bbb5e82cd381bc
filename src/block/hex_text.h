// The hex digit rule of the whole program: the flash addresses, the S-record
// fields and the flash status byte all read their digits by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellion {

// Value of the first `count` characters of `text`, in 32-bit unsigned
// arithmetic (of more than eight digits only the last eight count). A
// character c not above '9' in signed order counts c & 0x0F, any other
// (c & 0x07) + 9: so '0'-'9', 'A'-'F' and 'a'-'f' are the hex digits, and no
// character is rejected. Reads exactly `count` characters: the caller
// guarantees they lie inside its buffer.
std::uint32_t ParseHexText(const char* text, std::size_t count);

// The value of one digit by the rule above: 0 to 15 for every character.
int HexDigitValue(char c);

}  // namespace pellion
