/*
 * Sets up an open serial descriptor for raw bytes at a given rate and framing, using the kernel's
 * termios2 requests, and switches the driver's low-latency flag. ApplyLineSettings refuses codes
 * it cannot express before it touches the line, then sets everything in one request and reads the
 * rate back. No state is kept here: the caller holds the descriptor, and keeps the flags
 * EnableLowLatency returns to hand them to RestoreSerialFlags.
 */
#include "serial/posix_line_settings.h"

// Not <termios.h>: its struct termios differs from the kernel's.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pellion {
namespace {

constexpr std::uint32_t kRateTolerancePercent = 3;  // what a UART link still tolerates

struct RateCode {
    std::uint32_t rate;
    unsigned code;
};

// The rates termios names; any other one goes out as BOTHER with the number.
constexpr RateCode kStandardRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

unsigned CodeFor(std::uint32_t rate) {
    for (const RateCode& entry : kStandardRates) {
        if (entry.rate == rate) return entry.code;
    }
    return BOTHER;
}

// With BOTHER the rate is the number in c_ospeed; otherwise the code is looked up, and one the
// table lacks gives 0.
std::uint32_t OutputRate(const termios2& t) {
    const unsigned code = t.c_cflag & CBAUD;
    if (code == BOTHER) return t.c_ospeed;
    for (const RateCode& entry : kStandardRates) {
        if (entry.code == code) return entry.rate;
    }
    return 0;
}

unsigned SizeFlag(std::uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// Parity codes 0 none, 1 odd, 2 even, 3 mark, 4 space.
unsigned ParityFlags(std::uint8_t code) {
    switch (code) {
        case 1:
            return PARENB | PARODD;
        case 2:
            return PARENB;
        case 3:
            // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
            return PARENB | PARODD | CMSPAR;
        case 4:
            return PARENB | CMSPAR;
        default:
            return 0;
    }
}

// Reads errno, so it must run straight after the failed request.
std::string Because(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Only the success of the request counts; the state read is thrown away.
bool ReadsLineState(int fd) {
    termios2 t{};
    return ::ioctl(fd, TCGETS2, &t) == 0;
}

bool ApplyLineSettings(int fd, const LineSettings& settings, std::string& reason) {
    // termios has no one and a half stop bits; refuse them as a driver would
    // rather than run with one.
    if (settings.stopBits != 0 && settings.stopBits != 2) {
        reason =
            "stop bits code " + std::to_string(settings.stopBits) + " not supported by this port";
        return false;
    }
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        reason = std::to_string(settings.dataBits) + " data bits not supported by this port";
        return false;
    }
    // ParityFlags would turn a higher code into no parity without a word.
    if (settings.parity > 4) {
        reason = "parity code " + std::to_string(settings.parity) + " not supported by this port";
        return false;
    }
    // The tolerance check below could not catch this: 0 asked and 0 read back differ by nothing.
    if (settings.baudRate == 0) {
        reason = "rate 0 not supported by this port";
        return false;
    }
    // Starting from the present state keeps the bits not named below.
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        reason = Because("cannot read the line state");
        return false;
    }
    // Received bytes must arrive unchanged: with IXON set, for example, 0x11 and 0x13 would be
    // taken as flow control.
    t.c_iflag &= ~static_cast<unsigned>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~static_cast<unsigned>(OPOST);
    t.c_lflag &= ~static_cast<unsigned>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Size and rate are fields of several bits, so they are emptied before the new values are ORed
    // in: CS7 over an old CS8 would stay CS8.
    t.c_cflag &= ~static_cast<unsigned>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                        CBAUD | (CBAUD << IBSHIFT));
    const unsigned code = CodeFor(settings.baudRate);
    // CLOCAL ignores the carrier line and CREAD enables the receiver. The shifted code sets the
    // input rate to match the output.
    t.c_cflag |= CLOCAL | CREAD | SizeFlag(settings.dataBits) | ParityFlags(settings.parity) |
                 (settings.stopBits == 2 ? CSTOPB : 0u) | code | (code << IBSHIFT);
    t.c_ispeed = settings.baudRate;
    t.c_ospeed = settings.baudRate;
    // One byte is enough to make the descriptor readable, with no timer between bytes.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        reason = Because("the driver refused the line settings");
        return false;
    }
    termios2 applied{};
    if (::ioctl(fd, TCGETS2, &applied) != 0) {
        reason = Because("cannot read the line state back");
        return false;
    }
    // A driver that cannot make a rate may quietly fall back to another one.
    const std::uint32_t actual = OutputRate(applied);
    const auto off = static_cast<std::uint64_t>(
        std::llabs(static_cast<long long>(actual) - static_cast<long long>(settings.baudRate)));
    // Multiplied in 64 bits to avoid both overflow and division. At 9600 a difference of 288
    // passes (28800 against 28800) and 289 is refused.
    if (off * 100 > static_cast<std::uint64_t>(settings.baudRate) * kRateTolerancePercent) {
        reason = "rate " + std::to_string(settings.baudRate) +
                 " not supported by this port (it runs at " + std::to_string(actual) + ")";
        return false;
    }
    return true;
}

std::optional<std::uint32_t> LineRate(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return OutputRate(t);
}

std::optional<int> EnableLowLatency(int fd, std::string& reason) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        reason = Because("no low-latency mode");
        return std::nullopt;
    }
    const int previous = serial.flags;
    // Already on: nothing is written, and restoring these flags later changes nothing.
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return previous;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &serial) != 0) {
        reason = Because("low-latency mode refused");
        return std::nullopt;
    }
    return previous;
}

void RestoreSerialFlags(int fd, int flags) {
    serial_struct serial{};
    // Read afresh so that only the flags change; a failure is ignored.
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.flags == flags) return;
    serial.flags = flags;
    ::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace pellion
