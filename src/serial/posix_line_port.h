// The line port on a POSIX serial device: the program owns the descriptor
// outright (no event loop of a toolkit in between), a receive thread polls
// it, and a write waits, by polling the driver's output queue, until its
// bytes have left the port.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "serial/driver_output.h"
#include "serial/line_port.h"

namespace pellion {

class PosixLinePort final : public LinePort {
  public:
    // driver: what a write asks while it waits for its bytes to leave.
    explicit PosixLinePort(const DriverOutput& driver = KernelDriverOutput()) : driver_(driver) {}
    ~PosixLinePort() override;  // Close()
    PosixLinePort(const PosixLinePort&) = delete;
    PosixLinePort& operator=(const PosixLinePort&) = delete;

    std::optional<PortOpenFailure> Open(const std::string& devicePath,
                                        const LineSettings& settings) override;
    void StartReceive(Receiver receiver) override;
    long Write(const char* data, std::size_t count) override;
    Clock::time_point LineClearAt() const override;
    void Close() override;
    bool IsOpen() const override;
    bool DeviceLost() const override { return lost_.load(); }
    std::uint32_t ReceiveThreadId() const override { return receiveThreadId_.load(); }

  private:
    void Receive(int fd, int wake);  // the receive thread
    void StopReceiving();            // lifecycle lock held
    // A read or write said the device is gone: remember it and wake the
    // receive thread, which reports it.
    void MarkLost();
    // Writer lock held: waits until the driver's output queue is empty (and
    // the transmitter too, unless the driver proved it never says so) or the
    // deadline passes; what is still queued then. began and bytes: when the
    // writer began to hand the bytes waited for to the driver, and how many.
    std::size_t DrainUntil(Clock::time_point deadline, Clock::time_point began, std::size_t bytes);

    const DriverOutput& driver_;
    std::mutex lifecycle_;  // open, start, close: one at a time

    // The descriptor and everything that goes with it. Changed only with both
    // lifecycle_ and writer_ held, so either lock is enough to read it.
    std::mutex writer_;  // one writer on the line at a time
    int fd_ = -1;
    std::string devicePath_;
    std::uint32_t baudRate_ = 0;
    // The driver never set the transmitter-empty bit: until the close,
    // writes wait for its output queue alone. Writer lock.
    bool queueAlone_ = false;
    std::optional<int> savedSerialFlags_;

    int wake_ = -1;  // eventfd that wakes the receive thread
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
