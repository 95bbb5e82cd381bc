/*
 * Builds tab-separated frames as text: MakeFrame() works out the checksum and leaves the layout to
 * MakeFrameWithChecksum(), which also accepts a deliberately wrong value.
 */
#include "support/frame_text.h"

#include <cstdio>

namespace pellion::test {

unsigned FrameXor(std::string_view textBeforeChecksum) {
    unsigned sum = 0;
    for (char c : textBeforeChecksum) sum ^= static_cast<unsigned char>(c);
    return sum;
}

std::string MakeFrameWithChecksum(std::string_view command, const std::vector<std::string>& fields,
                                  unsigned checksum) {
    std::string text = "#" + std::string(command);
    for (const std::string& field : fields) text += "\t" + field;
    char digits[3];
    // The mask keeps the value to two digits, which with the terminator fill the buffer.
    std::snprintf(digits, sizeof digits, "%02X", checksum & 0xFF);
    return text + "\t" + digits + "\r\n";
}

std::string MakeFrame(std::string_view command, const std::vector<std::string>& fields) {
    std::string text = "#" + std::string(command);
    for (const std::string& field : fields) text += "\t" + field;
    // The TAB before the checksum is included: "#A" and TAB give 23 ^ 41 ^ 09 = 6B in hexadecimal.
    return MakeFrameWithChecksum(command, fields, FrameXor(text + "\t"));
}

}  // namespace pellion::test
