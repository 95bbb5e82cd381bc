/*
 * Splits the colon-separated text and checks the five fields from left to right, storing each as
 * its driver code. The first bad field shows its message and ends the reading. "9600:8:N:1:E"
 * gives rate 9600, 8 data bits, parity 0, stop code 0 and RTS 1.
 */
#include "serial/line_settings.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "block/decimal_text.h"
#include "block/split_text.h"
#include "log/message_box.h"

namespace pellion {
namespace {

constexpr std::size_t kFieldCount = 5;  // rate, data bits, parity, stop bits, RTS

bool Fail(const char* text) {
    ShowMessageBox(text, BoxIcon::Error);
    return false;
}

}  // namespace

bool ParseLineSettings(std::string_view text, LineSettings& settings) {
    // Success with nothing stored: the caller's settings stay in force.
    if (!text.empty() && text.front() == '&') return true;

    const auto pieces = SplitText(text, ":");
    if (pieces.size() != kFieldCount) return Fail("Com Parameter Format Error.");

    const std::int64_t rate = AtoiValue(pieces[0]);
    // Only an exact table entry passes, which also makes the narrowing cast below lossless.
    if (std::find(kBaudRates.begin(), kBaudRates.end(), rate) == kBaudRates.end()) {
        return Fail("Com Rate Setting Error.");
    }
    settings.baudRate = static_cast<std::uint32_t>(rate);

    // An empty piece has no front character, so it is mapped to NUL and lands in the default case.
    // Only the first character counts here and for parity.
    switch (pieces[1].empty() ? '\0' : pieces[1].front()) {
        case '6':
            settings.dataBits = 6;
            break;
        case '7':
            settings.dataBits = 7;
            break;
        case '8':
            settings.dataBits = 8;
            break;
        default:
            return Fail("Com Bit size Setting Error.");
    }

    switch (pieces[2].empty() ? '\0' : pieces[2].front()) {
        case 'N':
            settings.parity = 0;
            break;
        case 'O':
            settings.parity = 1;
            break;
        case 'E':
            settings.parity = 2;
            break;
        default:
            return Fail("Com Parity Setting Error.");
    }

    // Compared as whole text, so "1.5" can't be taken for "1".
    if (pieces[3] == "1") {
        settings.stopBits = 0;
    } else if (pieces[3] == "1.5") {
        settings.stopBits = 1;
    } else if (pieces[3] == "2") {
        settings.stopBits = 2;
    } else {
        return Fail("Com Stop bit Setting Error.");
    }

    if (pieces[4] == "E") {
        settings.rtsEnable = 1;
    } else if (pieces[4] == "D") {
        settings.rtsEnable = 0;
    } else {
        return Fail("Com RTS Setting Error.");
    }
    return true;
}

}  // namespace pellion
