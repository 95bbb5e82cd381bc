#include "block/hex_text.h"

namespace pellion {

int HexDigitValue(char c) {
    // Signed on purpose: bytes 0x80-0xFF are "not above '9'" and count their
    // low nibble, whatever the platform's plain char is.
    const auto bits = static_cast<unsigned char>(c);
    return static_cast<signed char>(c) <= '9' ? (bits & 0x0F) : (bits & 0x07) + 9;
}

std::uint32_t ParseHexText(const char* text, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(text[i]));
    }
    return value;
}

}  // namespace pellion
