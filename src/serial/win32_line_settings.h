// The line settings as a Windows serial driver takes them: the fields of the
// device control block (DCB) the settings decide, and the port's time-outs.
#pragma once

#include <windows.h>

#include <cstdint>

#include "serial/line_settings.h"

namespace pellion {

// Rate, data bits, parity and stop bits from the settings; no flow control
// of any kind (neither CTS, DSR nor XON/XOFF), DTR raised, RTS raised or
// lowered as settings.rtsEnable says, no NUL stripping, no abort on a line
// error. Every other field stays as the driver reported it.
void ApplyLineSettings(const LineSettings& settings, DCB& dcb);

// Reads without a time-out (a read ends when its bytes have come, or fails);
// a write of n bytes may take 10 ms per byte plus 500 ms.
COMMTIMEOUTS LineTimeouts();

// The rate a driver reports is close enough to the one asked for that the
// far end still reads the line (within 3 %).
bool RateWithinTolerance(std::uint32_t asked, std::uint32_t actual);

}  // namespace pellion
