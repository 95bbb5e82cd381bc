// A write waits for the UART's transmitter-empty bit where the driver gives
// it. A stand-in driver on a real pseudo-terminal (whose output queue it
// reports as the kernel does) answers the line-status request oddly.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "serial/driver_output.h"
#include "serial/posix_line_port.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::PtyPair;

constexpr const char* kQueueAloneLine = "the driver never reports its transmitter empty";

class StandInDriver final : public DriverOutput {
  public:
    explicit StandInDriver(std::optional<bool> transmitterEmpty) : answer_(transmitterEmpty) {}
    int QueuedBytes(int fd) const override { return KernelDriverOutput().QueuedBytes(fd); }
    std::optional<bool> TransmitterEmpty(int) const override {
        ++asked_;
        return answer_;
    }
    int asked() const { return asked_.load(); }

  private:
    std::optional<bool> answer_;
    mutable std::atomic<int> asked_{0};
};

struct DriverCase {
    const char* what;
    std::optional<bool> transmitterEmpty;  // the stand-in's answer, every time
    std::uint32_t baudRate;
    int writesAskingPerOpen;  // of kWrites, how many wait on the bit
    int noticesPerOpen;
};

constexpr int kWrites = 4;

// A write that never asks for the bit cannot wait for it: so at most one
// write per open (the first, which finds the driver out) waits out its
// time-out. At 110 baud the bytes could still be in a FIFO at the deadline,
// so a clear bit proves nothing there and every write keeps asking.
TEST(TransmitterEmpty, ADriverThatNeverSetsTheBitIsAskedOncePerOpen) {
    const std::vector<DriverCase> cases = {
        {"bit set", true, 115200, kWrites, 0},
        {"no line-status request", std::nullopt, 115200, kWrites, 0},
        {"bit never set", false, 115200, 1, 1},
        {"bit never set, slow line", false, 110, kWrites, 0},
    };
    for (const DriverCase& c : cases) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        LogCapture log;
        StandInDriver driver(c.transmitterEmpty);
        PosixLinePort port(driver);
        for (int open = 1; open <= 2; ++open) {
            const auto failure = port.Open(pty.devicePath(), LineSettings{0, c.baudRate, 8, 0, 0});
            ASSERT_FALSE(failure) << c.what << ": " << failure->text;
            int asking = 0;
            for (int write = 0; write < kWrites; ++write) {
                const int before = driver.asked();
                EXPECT_EQ(port.Write("#CMDOK\r\n", 8), 8) << c.what;
                asking += driver.asked() > before;
            }
            port.Close();
            EXPECT_EQ(pty.Receive(8 * kWrites, 5s).size(), 8u * kWrites) << c.what;
            EXPECT_EQ(asking, c.writesAskingPerOpen) << c.what << ", open " << open;
            EXPECT_EQ(log.Count(kQueueAloneLine), c.noticesPerOpen * open) << c.what << "\n"
                                                                           << log.Dump();
        }
    }
}

}  // namespace
}  // namespace pellion
