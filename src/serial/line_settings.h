// The serial line parameters and the reading of the ConfigBlock's
// "rate:bits:parity:stop:rts" text into them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pellion {

// Codes as the port driver takes them: parity 0 none, 1 odd, 2 even;
// stop bits 0 one, 1 one and a half, 2 two.
struct LineSettings {
    int rtsEnable = 0;  // 1: RTS raised ("E"), 0: lowered ("D")
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
};

// Searched in this order.
inline constexpr std::array<std::uint32_t, 15> kBaudRates = {110,   300,   600,    1200,   2400,
                                                             4800,  9600,  14400,  19200,  38400,
                                                             56000, 57600, 115200, 128000, 256000};

// Reads text into settings field by field; a field is stored as soon as it
// is read, so after a failure the fields before the failing one hold their
// new values. A text beginning with '&' (unset) leaves the settings alone.
// On a failure shows the field's error box (BoxIcon::Error) and returns false.
bool ParseLineSettings(std::string_view text, LineSettings& settings);

}  // namespace pellion
