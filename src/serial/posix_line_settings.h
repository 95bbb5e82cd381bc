// Line settings applied to a POSIX terminal through the kernel's termios2,
// which takes any rate, not only the standard ones. On its own because the
// kernel's terminal header and the C library's <termios.h> cannot meet in one
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "serial/line_settings.h"

namespace pellion {

// The device has a terminal's line state (a serial port or a pseudo-terminal,
// not a regular file or /dev/null).
bool ReadsLineState(int fd);

// Raw mode, the rate (any rate the driver accepts), data bits, parity and
// stop bits, receiver on, modem status ignored, no flow control. False with
// reason when a value has no termios form (one and a half stop bits), the
// driver refuses the settings, or it runs at a rate more than 3 % off.
bool ApplyLineSettings(int fd, const LineSettings& settings, std::string& reason);

// The rate the device runs at now (what the driver made of the settings).
std::optional<std::uint32_t> LineRate(int fd);

// Puts the port into low-latency mode (a USB-serial adapter then hands over
// received bytes at once instead of at its latency timer's tick). The
// previous serial flags, to give back at close; nothing with reason when the
// driver has no such mode (a pseudo-terminal, a USB CDC device).
std::optional<int> EnableLowLatency(int fd, std::string& reason);
void RestoreSerialFlags(int fd, int flags);

}  // namespace pellion
