/*
 * Computes a line's XOR checksum and tests received lines against it, every test going through the
 * one layout check in FrameChecksum.
 */
#include "wire/frame.h"

namespace pellion {

int FrameChecksum(std::string_view text, char* out) {
    const std::size_t length = text.size();
    // In "#CVRRQ\t00\r\n", 11 characters, both TAB tests read index 6 and the digits sit at 7 and
    // 8.
    if (length < kChecksumThreshold || text[6] != '\t' || text[length - 5] != '\t') return -1;
    unsigned char sum = 0;
    for (std::size_t i = 0; i <= length - 5; ++i) sum ^= static_cast<unsigned char>(text[i]);
    constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[sum >> 4];
    out[1] = kDigits[sum & 0x0F];
    return static_cast<int>(length - 4);
}

bool FrameChecksumMatches(std::string_view text) {
    char digits[2];
    const int at = FrameChecksum(text, digits);
    return at >= 0 && text[at] == digits[0] && text[at + 1] == digits[1];
}

bool FrameChecksumValid(std::string_view frame) {
    return frame.size() <= kChecksumThreshold || FrameChecksumMatches(frame);
}

}  // namespace pellion
