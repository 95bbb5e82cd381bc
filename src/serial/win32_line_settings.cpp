/*
 * Turns the line settings into a driver's DCB and time-outs, and judges whether the rate the
 * driver then reports is near enough to the one asked for. The functions share no state, so a
 * caller may use each by itself.
 */
#include "serial/win32_line_settings.h"

#include "serial/line_port.h"

namespace pellion {
namespace {

constexpr std::uint64_t kRateTolerancePercent = 3;  // what a UART link still tolerates

}  // namespace

void ApplyLineSettings(const LineSettings& settings, DCB& dcb) {
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.dataBits;
    dcb.Parity = settings.parity;      // NOPARITY, ODDPARITY, EVENPARITY: the same codes
    dcb.StopBits = settings.stopBits;  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS: likewise
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = settings.rtsEnable != 0 ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
}

COMMTIMEOUTS LineTimeouts() {
    COMMTIMEOUTS timeouts{};
    // Windows takes all three read values at zero as no read time-out, so only data, an error or a
    // cancel ends a pending read.
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(kWriteTimeoutPerByte.count());
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(kWriteTimeoutConstant.count());
    return timeouts;
}

bool RateWithinTolerance(std::uint32_t asked, std::uint32_t actual) {
    // Subtracts the smaller from the larger, as an unsigned difference would wrap.
    const std::uint64_t off = asked > actual ? asked - actual : actual - asked;
    // Asked 115200, a rate 3456 off still passes: 345600 <= 345600. The 64-bit products cannot
    // overflow.
    return off * 100 <= static_cast<std::uint64_t>(asked) * kRateTolerancePercent;
}

}  // namespace pellion
