#include "config/hex_text.h"

namespace pellion {

std::uint32_t ParseHexText(const char* text, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Signed on purpose: bytes 0x80-0xFF are "not above '9'" and count
        // their low nibble, whatever the platform's plain char is.
        const auto c = static_cast<signed char>(text[i]);
        const auto bits = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
        const std::uint32_t digit = c <= '9' ? (bits & 0x0F) : (bits & 0x07) + 9;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace pellion
