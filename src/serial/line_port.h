// The seam between the program and one serial device: open it with line
// settings, write to it with a time-out, receive from it on a thread of its
// own, close it. The serial link (serial_link.h) and through it the command
// exchange and the responder reach the line only through this interface; the
// product's implementation is posix_line_port.h, tests may put another in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/line_settings.h"
#include "serial/port_open_failure.h"

namespace pellion {

using namespace std::chrono_literals;

// A write of n bytes is given 10 ms per byte plus 500 ms, counted from the
// moment its writer holds the line.
inline constexpr auto kWriteTimeoutPerByte = 10ms;
inline constexpr auto kWriteTimeoutConstant = 500ms;

constexpr std::chrono::milliseconds WriteTimeoutFor(std::size_t bytes) {
    return kWriteTimeoutConstant + kWriteTimeoutPerByte * static_cast<long long>(bytes);
}

// The time bytes take on the line at a rate: 10 bits a byte (start, eight
// data bits, stop), rounded up to the microsecond. No time at rate 0.
constexpr std::chrono::microseconds WireTime(std::size_t bytes, std::uint32_t baudRate) {
    if (baudRate == 0) return std::chrono::microseconds(0);
    const auto bits = static_cast<unsigned long long>(bytes) * 10ull;
    return std::chrono::microseconds((bits * 1'000'000ull + baudRate - 1) / baudRate);
}

class LinePort {
  public:
    using Clock = std::chrono::steady_clock;

    // Why receiving ended: the port was closed, or the device went away
    // (removed, hung up, failing reads or writes).
    enum class ReceiveEnd { Closed, DeviceLost };

    // Called on the receive thread: started once before any bytes, ended
    // once when receiving stops.
    struct Receiver {
        std::function<void()> started;
        std::function<void(std::string_view bytes)> bytes;
        std::function<void(ReceiveEnd why)> ended;
    };

    virtual ~LinePort() = default;

    // Opens devicePath exclusively with the settings: no flow control, DTR
    // raised, RTS as settings.rtsEnable. Any port still open is closed first.
    // Nothing when it is open; else why not (the text without the device's
    // name, which the caller adds).
    virtual std::optional<PortOpenFailure> Open(const std::string& devicePath,
                                                const LineSettings& settings) = 0;

    // Starts the receive thread; bytes that arrived since the open come
    // first. Returns once started() has run. Does nothing when the port is
    // not open or its receive thread was started already.
    virtual void StartReceive(Receiver receiver) = 0;

    // Writes count bytes, one writer at a time, and returns once they have
    // left the port or the write time-out (WriteTimeoutFor) ran out, counted
    // from when this writer holds the line. On a time-out, what has not left
    // is dropped and not counted. Bytes written, or -1 when the port is not
    // open, the device is gone, or not one byte could be written.
    virtual long Write(const char* data, std::size_t count) = 0;

    // When every byte written so far will have crossed the line at the
    // configured rate. A pseudo-terminal or a USB CDC device takes bytes at
    // once whatever the rate, so only this says when the far end can have
    // them.
    virtual Clock::time_point LineClearAt() const = 0;

    // Lets queued bytes leave (bounded by their write time-out), empties the
    // input, closes the device and joins the receive thread. Must not be
    // called on the receive thread. Safe when closed.
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;
    // The device went away since the open (reads, writes or a hang-up said so).
    virtual bool DeviceLost() const = 0;
    // The receive thread's kernel id, for the log; 0 when none runs.
    virtual std::uint32_t ReceiveThreadId() const = 0;
};

// The line port of the system the program is built for (the POSIX or the
// Win32 one; the platform's file defines it).
std::unique_ptr<LinePort> MakeLinePort();

}  // namespace pellion
