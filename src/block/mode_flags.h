// Positions of the eight option characters in ConfigBlock.ModeFlags. Every
// reader compares one character; the slot is 20 bytes wide. LogLevel
// (position 3) is read through the log (LogLevel()), which may lower it.
#pragma once

#include <cstddef>

#include "block/config_block.h"

namespace pellion {

inline constexpr std::size_t kModeFlagsSlot = 20;  // bytes

inline constexpr std::size_t kConnectionKind = 0;     // '1' USB, else serial
inline constexpr std::size_t kUnitCode = 1;           // two characters, 'X' at 1: no unit
inline constexpr std::size_t kLogLevel = 3;           // signed: < '1' off, '1' debugger, '2' file
inline constexpr std::size_t kWriteStatusCheck = 4;   // '1': status after every chunk
inline constexpr std::size_t kVersionCheck = 5;       // '1': no version request
inline constexpr std::size_t kWriteModeResponse = 6;  // '0': wait for OK and CFLSD
inline constexpr std::size_t kCommandSequence = 7;    // '0': "Normal" response sets

// The one test every reader makes: the character at `position` is `value`.
inline bool ModeFlagIs(std::size_t position, char value) {
    return ConfigBlock.ModeFlags[position] == value;
}

}  // namespace pellion
