// The line port on a Windows serial device ("\\.\COM<n>"), through the calls
// the system documents for it: CreateFileA for overlapped I/O and no sharing,
// a DCB, COMMTIMEOUTS. A receive thread waits in a one-byte read and then
// takes whatever else the driver holds; a write waits until its bytes have
// left the port (the driver's output queue is empty).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "serial/line_port.h"
#include "serial/win32_handle.h"

namespace pellion {

// What opening the device gave: a handle, or none and the system's error code.
struct DeviceOpening {
    Win32Handle device;
    std::uint32_t error = 0;
};

// Opens a device for the port. The product's opener is CreateFileA with the
// serial port's arguments; a test puts another in to make an open fail in a
// way Wine cannot show (it lets a second program open a COM port).
using Win32DeviceOpener = std::function<DeviceOpening(const std::string& devicePath)>;
DeviceOpening OpenSerialDevice(const std::string& devicePath);

class Win32LinePort final : public LinePort {
  public:
    explicit Win32LinePort(Win32DeviceOpener opener = OpenSerialDevice);
    ~Win32LinePort() override;  // Close()
    Win32LinePort(const Win32LinePort&) = delete;
    Win32LinePort& operator=(const Win32LinePort&) = delete;

    std::optional<PortOpenFailure> Open(const std::string& devicePath,
                                        const LineSettings& settings) override;
    void StartReceive(Receiver receiver) override;
    long Write(const char* data, std::size_t count) override;
    Clock::time_point LineClearAt() const override;
    void Close() override;
    bool IsOpen() const override { return open_.load(); }
    bool DeviceLost() const override { return lost_.load(); }
    std::uint32_t ReceiveThreadId() const override { return receiveThreadId_.load(); }

  private:
    enum class ReadEnd { Done, Woken, Failed };

    void Receive();  // the receive thread
    // One overlapped read of up to count bytes into buffer; got says how
    // many came. Woken when the wake event ended the wait (the read is
    // cancelled and over before this returns).
    ReadEnd Read(char* buffer, std::uint32_t count, std::uint32_t& got);
    void StopReceiving();  // lifecycle lock held
    // A write said the device is gone: remember it and wake the receive
    // thread, which reports it.
    void MarkLost();
    // Writer lock held: waits until the driver's output queue is empty or
    // the deadline passes; what is still queued then.
    std::size_t DrainUntil(Clock::time_point deadline);

    Win32DeviceOpener opener_;
    std::mutex lifecycle_;  // open, start, close: one at a time

    // The device and its events. Changed only with both lifecycle_ and
    // writer_ held, so either lock is enough to read them.
    std::mutex writer_;  // one writer on the line at a time
    Win32Handle device_;
    Win32Handle readEvent_;   // the receive thread's reads
    Win32Handle writeEvent_;  // the writes, one at a time
    Win32Handle wakeEvent_;   // set once: closing, or the device is gone
    std::uint32_t baudRate_ = 0;

    std::thread receiver_;
    Receiver handlers_;
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::uint32_t> receiveThreadId_{0};
    std::atomic<Clock::rep> lineClearAt_{0};
    std::mutex startMutex_;
    std::condition_variable startChanged_;
    bool receiveStarted_ = false;
};

}  // namespace pellion
