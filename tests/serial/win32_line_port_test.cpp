// The Win32 line port, and the serial link over it, against a pseudo-terminal
// of the build machine that the Wine prefix maps onto COM<n>: the test plays
// the far end through pellion-far-end.
#include "serial/win32_line_port.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "serial/port_table.h"
#include "serial/serial_link.h"
#include "support/box_capture.h"
#include "support/log_capture.h"
#include "windows/far_end_client.h"
#include "wire/frame.h"
#include "wire/messages.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::BoxCapture;
using test::FarEnd;
using test::LogCapture;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kPort = PELLION_WINE_LINE_PORT;
constexpr auto kWait = 5s;  // upper bound for things that happen at once

// What the port hands over on its receive thread: the bytes, the frames the
// link cuts from them, and how receiving ended.
class Received {
  public:
    LinePort::Receiver receiver() {
        return {{},
                [this](std::string_view bytes) { Update([&] { bytes_.append(bytes); }); },
                [this](LinePort::ReceiveEnd why) { Update([&] { ends_.push_back(why); }); }};
    }
    FrameSink frames() {
        return [this](std::string frame) { Update([&] { frames_.push_back(std::move(frame)); }); };
    }
    std::string WaitForBytes(std::size_t count, std::chrono::milliseconds limit = kWait) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return bytes_.size() >= count; });
        return bytes_;
    }
    std::vector<std::string> WaitForFrames(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWait, [&] { return frames_.size() >= count; });
        return frames_;
    }
    std::vector<LinePort::ReceiveEnd> ends() {
        std::lock_guard lock(mutex_);
        return ends_;
    }

  private:
    template <typename Change>
    void Update(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::vector<std::string> frames_;
    std::vector<LinePort::ReceiveEnd> ends_;
};

std::string WithChecksum(std::string frame) {
    FrameChecksum(frame, frame.data() + frame.size() - 4);
    return frame;
}

// Every byte value, twice: the line must pass each one as it is.
std::string AllByteValues() {
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
}

class Win32LinePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(farEnd.ok()) << farEnd.problem();
        ASSERT_TRUE(farEnd.Open(kPort)) << farEnd.problem();
        link.lineSettings = LineSettings{0, 115200, 8, 0, 0};
    }
    void TearDown() override { link.Shutdown(); }

    std::string device = *DevicePathForPort(kPort);
    // Members outlive TearDown, so the receive thread never calls into a
    // collector that is gone.
    Received received;
    Win32LinePort port;
    SerialLink link{port};
    FarEnd farEnd;
    LogCapture log;
    BoxCapture boxes;
};

TEST_F(Win32LinePortTest, OpenAppliesLineSettings) {
    // A pseudo-terminal keeps the rate and the stop bits (data bits and
    // parity it does not keep); whatever the settings, the line is raw and
    // without flow control.
    struct Case {
        LineSettings settings;
        unsigned long twoStop;
    };
    const std::vector<Case> cases = {
        {{0, 115200, 8, 0, 0}, 0},
        {{1, 9600, 8, 2, 2}, 1},
        {{0, 19200, 8, 1, 0}, 0},
        {{1, 110, 8, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        const auto& s = c.settings;
        const std::string what = std::to_string(s.baudRate) + "/" + std::to_string(s.stopBits);
        ASSERT_EQ(link.PortOpen(kPort, s.rtsEnable, s.baudRate, s.dataBits, s.parity, s.stopBits),
                  1)
            << what << "\n"
            << log.Dump();
        auto line = farEnd.LineState();
        EXPECT_EQ(line["rate"], s.baudRate) << what;
        EXPECT_EQ(line["cstopb"], c.twoStop) << what;
        for (const char* off : {"crtscts", "ixon", "ixoff", "icanon", "echo"})
            EXPECT_EQ(line[off], 0u) << what << " " << off;
        EXPECT_EQ(link.PortClose(), 1);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// A rate the driver does not make fails the open instead of running the
// line at another one: Wine keeps a pseudo-terminal at 38400 for 14400.
TEST_F(Win32LinePortTest, RateTheDriverDoesNotMakeFailsTheOpen) {
    EXPECT_EQ(link.PortOpen(kPort, 0, 14400, 8, 0, 0), 0);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(log.Count("COM" + std::to_string(kPort) + " open failed: " + device +
                        ": rate 14400 not supported by this port (it runs at 38400)"),
              1)
        << log.Dump();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);  // the port was not left held
}

TEST_F(Win32LinePortTest, BytesPassBothWaysAsTheyAre) {
    const auto failure = port.Open(device, link.lineSettings);
    ASSERT_FALSE(failure) << failure->text;
    port.StartReceive(received.receiver());
    const std::string bytes = AllByteValues();

    EXPECT_EQ(port.Write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    EXPECT_EQ(farEnd.Receive(bytes.size(), kWait), bytes);

    ASSERT_TRUE(farEnd.Send(bytes)) << farEnd.problem();
    EXPECT_EQ(received.WaitForBytes(bytes.size()), bytes);
    EXPECT_EQ(farEnd.Drain(50ms), "");
}

TEST_F(Win32LinePortTest, FramesPassThroughTheLink) {
    ASSERT_EQ(link.ConnectPort(kPort, received.frames()), 1) << log.Dump();
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 1);
    EXPECT_EQ(log.Count("COM receive thread start. ID=0x"), 1) << log.Dump();

    std::string version(kVersionRequest);
    EXPECT_EQ(link.SendFrame(version.data()), 11);
    EXPECT_EQ(link.SendAck(), 8);
    EXPECT_EQ(farEnd.Receive(19, kWait), "#CVRRQ\t6E\r\n#CMDOK\r\n");

    const std::string reply = WithChecksum("#CVRDQ\t03.00.02\t00\r\n");
    ASSERT_TRUE(farEnd.Send("noise#CMDOK\r\n" + reply.substr(0, 5)));
    ASSERT_TRUE(farEnd.Send(reply.substr(5) + "#CFLSD\t00\t7d\r\n"));
    EXPECT_EQ(received.WaitForFrames(2), (std::vector<std::string>{"#CMDOK\r\n", reply}));
    ASSERT_TRUE(log.WaitFor("] Error!")) << log.Dump();
}

// The far end reads nothing: the line fills, and a write gives up after its
// time-out (10 ms per byte + 500 ms) with only what has left counted.
TEST_F(Win32LinePortTest, WriteOnAStalledLineEndsAtItsTimeout) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    const std::size_t queued = farEnd.Fill();
    ASSERT_GT(queued, 0u) << farEnd.problem();
    const std::string chunk(64, 'c');
    const auto start = Clock::now();
    const long written = link.PortWrite(chunk.data(), chunk.size());
    const auto took = Clock::now() - start;
    ASSERT_GE(written, 0);
    EXPECT_LT(written, static_cast<long>(chunk.size()));
    EXPECT_GE(took, WriteTimeoutFor(chunk.size()) - 40ms);
    EXPECT_LT(took, WriteTimeoutFor(chunk.size()) + 3s);

    // Nothing was lost or sent twice: what the write counted is what came
    // after the bytes that filled the line.
    const std::string expected =
        std::string(queued, 'q') + chunk.substr(0, static_cast<std::size_t>(written));
    EXPECT_EQ(farEnd.Receive(expected.size() + 1, 1s), expected);
    // The line works again once the far end reads.
    EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
    EXPECT_EQ(farEnd.Receive(8, kWait), "#CMDOK\r\n");
}

TEST_F(Win32LinePortTest, FarEndHangingUpEndsReceivingAtOnce) {
    std::atomic<int> lost{0};
    ASSERT_EQ(link.ConnectPort(kPort, received.frames(), [&] { ++lost; }), 1);
    ASSERT_TRUE(farEnd.Send("#CMDOK\r\n"));
    ASSERT_EQ(received.WaitForFrames(1).size(), 1u);

    // A read without a time-out would otherwise wait for ever.
    ASSERT_TRUE(farEnd.HangUp()) << farEnd.problem();
    ASSERT_TRUE(log.WaitFor("ThreadComRecv Finished.", 1, kWait)) << log.Dump();
    // The receive thread tells of the loss just after it logs its end.
    for (const auto end = Clock::now() + kWait; lost.load() == 0 && Clock::now() < end;) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(lost.load(), 1);
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(link.openFlag, 1);  // until a close, as on Linux
    EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), -1);
    EXPECT_EQ(link.PortClose(), 1);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(log.Count("ThreadComRecv Finished."), 1) << log.Dump();
}

// A write waiting on a full line does not sit out its time-out when the far
// end goes away meanwhile.
TEST_F(Win32LinePortTest, FarEndHangingUpEndsAWaitingWrite) {
    ASSERT_EQ(link.ConnectPort(kPort, received.frames()), 1);
    ASSERT_GT(farEnd.Fill(), 0u) << farEnd.problem();
    const std::string chunk(1000, 'c');  // 10.5 s of time-out
    std::atomic<long> written{-2};
    std::atomic<Clock::rep> ended{0};
    std::thread writer([&] {
        written = link.PortWrite(chunk.data(), chunk.size());
        ended = Clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(300ms);  // the write is waiting on the full line by now
    const auto hungUp = Clock::now();
    ASSERT_TRUE(farEnd.HangUp());
    writer.join();
    // Far sooner than its own time-out would have ended it.
    EXPECT_LT(Clock::time_point(Clock::duration(ended.load())) - hungUp,
              WriteTimeoutFor(chunk.size()) / 2);
    EXPECT_LT(written.load(), static_cast<long>(chunk.size()));
    ASSERT_TRUE(log.WaitFor("ThreadComRecv Finished.", 1, kWait)) << log.Dump();
    EXPECT_TRUE(port.DeviceLost());
}

TEST_F(Win32LinePortTest, CloseEndsReceivingAndReopenContinuesTheFrame) {
    std::atomic<int> lost{0};
    ASSERT_EQ(link.ConnectPort(kPort, received.frames(), [&] { ++lost; }), 1);
    // One write, so "#CM" is read together with the ack it follows.
    ASSERT_TRUE(farEnd.Send("#CMDOK\r\n#CM"));
    ASSERT_EQ(received.WaitForFrames(1).size(), 1u);

    EXPECT_EQ(link.PortClose(), 1);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(log.Count("ThreadComRecv Finished."), 1) << log.Dump();
    EXPECT_EQ(lost.load(), 0);  // a close is no lost device
    EXPECT_FALSE(port.DeviceLost());

    // 0: the remembered port, with the same settings.
    ASSERT_EQ(link.ConnectPort(0, received.frames()), 1);
    ASSERT_TRUE(farEnd.Send("DSY\r\n"));
    EXPECT_EQ(received.WaitForFrames(2), (std::vector<std::string>{"#CMDOK\r\n", "#CMDSY\r\n"}));
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 2);
}

// Under Wine a second open of one COM port succeeds, so the refusal another
// program's hold brings is made by a device opener that refuses.
TEST_F(Win32LinePortTest, PortHeldByAnotherProgramSaysSo) {
    const std::string inUse = "in use by another program\nClose that program, then try again.";
    for (const DWORD refusal : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}}) {
        Win32LinePort refused([refusal](const std::string&) {
            return DeviceOpening{Win32Handle(), refusal};
        });
        const auto failure = refused.Open(device, link.lineSettings);
        ASSERT_TRUE(failure) << refusal;
        EXPECT_EQ(failure->kind, PortOpenFailure::Kind::InUse) << refusal;
        EXPECT_EQ(failure->text, inUse) << refusal;
        EXPECT_FALSE(refused.IsOpen());
    }

    Win32LinePort refused([](const std::string&) {
        return DeviceOpening{Win32Handle(), ERROR_ACCESS_DENIED};
    });
    SerialLink refusedLink(refused);
    refusedLink.lineSettings = link.lineSettings;
    EXPECT_EQ(refusedLink.ConnectPort(kPort, received.frames()), 0);
    EXPECT_EQ(refusedLink.openFlag, 0);
    const std::string port = "COM" + std::to_string(kPort);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Com port open error.\n" + port + " (" + device + "): " + inUse);
    EXPECT_EQ(log.Count(port + " open failed: " + device +
                        ": in use by another program. Close that program, then try again."),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("ThreadComRecv"), 0);
}

TEST_F(Win32LinePortTest, MissingPortSaysTheSystemsReason) {
    constexpr std::uint16_t kNobody = 199;  // no device behind it in the prefix
    EXPECT_EQ(link.ConnectPort(kNobody, received.frames()), 0);
    EXPECT_EQ(link.portNumber, kNobody);
    const std::string failed = "COM199 open failed: \\\\.\\COM199: ";
    ASSERT_EQ(log.Count(failed), 1) << log.Dump();
    // The system's own words, not a bare number.
    EXPECT_EQ(log.Count(failed + "system error"), 0) << log.Dump();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    const auto failure = link.LastOpenFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, PortOpenFailure::Kind::NoSuchPort) << failure->text;
}

// A pseudo-terminal takes bytes at once, so the line's own clock says when
// they can have reached the far end: every write adds its wire time.
TEST_F(Win32LinePortTest, LineClearAtAddsEachWritesWireTime) {
    for (const std::uint32_t rate : {300u, 9600u, 115200u}) {
        ASSERT_EQ(link.PortOpen(kPort, 0, rate, 8, 0, 0), 1);
        const auto before = Clock::now();
        EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
        EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
        const auto after = Clock::now();
        EXPECT_GE(link.LineClearAt(), before + WireTime(16, rate)) << rate;
        EXPECT_LE(link.LineClearAt(), after + WireTime(16, rate)) << rate;
        EXPECT_EQ(farEnd.Receive(16, kWait).size(), 16u);
    }
}

TEST_F(Win32LinePortTest, WritersOnManyThreadsNeverInterleave) {
    ASSERT_EQ(link.ConnectPort(kPort, received.frames()), 1);
    constexpr int kThreads = 4;
    constexpr int kFramesEach = 20;
    const auto text = [](int t, int i) {
        return "#CMDND\tW" + std::to_string(t) + "-" + std::to_string(i) +
               std::string(t * 20, 'x') + "\t00\r\n";
    };
    std::multiset<std::string> expected;
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFramesEach; ++i) {
            expected.insert(WithChecksum(text(t, i)));
            total += text(t, i).size();
        }
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kFramesEach; ++i) {
                std::string frame = text(t, i);
                link.SendFrame(frame.data());
            }
        });
    }
    const std::string wire = farEnd.Receive(total, kWait * 2);
    for (auto& w : writers) w.join();

    std::multiset<std::string> seen;
    std::size_t start = 0;
    for (std::size_t end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2)
        seen.insert(wire.substr(start, end + 2 - start));
    EXPECT_EQ(start, wire.size());
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace pellion
