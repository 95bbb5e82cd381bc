// The serial link over real pseudo-terminals: the test is the far end.
#include "serial/serial_link.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "serial/posix_line_port.h"
#include "serial/posix_line_settings.h"
#include "support/box_capture.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "wire/frame.h"
#include "wire/messages.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::BoxCapture;
using test::LogCapture;
using test::PtyPair;
using test::TempPortDir;

constexpr std::uint16_t kPort = 200;
constexpr auto kWait = 5s;  // upper bound for things that happen at once

// Collects what the link hands over on its receive thread.
class FrameCollector {
  public:
    FrameSink sink() {
        return [this](std::string frame) {
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(std::move(frame));
            }
            changed_.notify_all();
        };
    }
    std::vector<std::string> WaitFor(std::size_t count, std::chrono::milliseconds limit = kWait) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
        return frames_;
    }
    std::vector<std::string> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> frames_;
};

std::string WithChecksum(std::string frame) {
    FrameChecksum(frame, frame.data() + frame.size() - 4);
    return frame;
}

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        dir.Link("Test Radio (COM200)", pty.devicePath());
        link.lineSettings = LineSettings{0, 115200, 8, 0, 0};
        link.portNumber = 0;
    }
    void TearDown() override { link.Shutdown(); }

    int Connect(FrameCollector& collector) { return link.ConnectPort(kPort, collector.sink()); }

    // Members outlive TearDown, so the receive thread never calls into a
    // collector that is gone.
    PosixLinePort port;
    SerialLink link{port};
    FrameCollector frames;
    FrameCollector other;
    TempPortDir dir;
    PtyPair pty;
    LogCapture log;
    BoxCapture boxes;
};

// What a Linux pseudo-terminal keeps of the settings: it always reports 8
// data bits without parity, so those two are not visible here.
struct SettingsCase {
    LineSettings settings;
    speed_t speed;
    bool twoStop;
};

TEST_F(SerialLinkTest, OpenAppliesLineSettings) {
    const std::vector<SettingsCase> cases = {
        {{0, 115200, 8, 0, 0}, B115200, false},
        {{1, 9600, 7, 2, 2}, B9600, true},
        {{0, 19200, 6, 1, 0}, B19200, false},
        {{0, 110, 8, 0, 2}, B110, true},
    };
    for (const auto& c : cases) {
        const auto& s = c.settings;
        const std::string what = std::to_string(s.baudRate) + "/" + std::to_string(s.dataBits) +
                                 "/" + std::to_string(s.parity) + "/" + std::to_string(s.stopBits);
        ASSERT_EQ(link.PortOpen(kPort, s.rtsEnable, s.baudRate, s.dataBits, s.parity, s.stopBits),
                  1)
            << what << "\n"
            << log.Dump();
        EXPECT_EQ(link.openFlag, 1);
        const auto t = pty.SlaveSettings();
        ASSERT_TRUE(t) << what;
        EXPECT_EQ(cfgetospeed(&*t), c.speed) << what;
        EXPECT_EQ((t->c_cflag & CSTOPB) != 0, c.twoStop) << what;
        EXPECT_EQ(t->c_cflag & CRTSCTS, 0u) << what;
        EXPECT_EQ(t->c_iflag & (IXON | IXOFF), 0u) << what;
        EXPECT_EQ(link.PortClose(), 1);
        EXPECT_EQ(link.openFlag, 0);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SerialLinkTest, RefusedFormatFailsOpenWithReasonAndNoBox) {
    // One and a half stop bits: termios cannot do them.
    EXPECT_EQ(link.PortOpen(kPort, 0, 19200, 8, 0, 1), 0);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(link.portNumber, kPort);
    EXPECT_EQ(log.Count("COM200 open failed: " + pty.devicePath() +
                        ": stop bits code 1 not supported by this port"),
              1)
        << log.Dump();
    EXPECT_TRUE(boxes.boxes().empty());
    // The port was not left held.
    EXPECT_EQ(link.PortOpen(kPort, 0, 19200, 8, 0, 0), 1);
}

TEST_F(SerialLinkTest, SendsFramesByteExact) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    std::string program = "#CFLWR\t012380\t80\t";
    for (unsigned i = 0; i < 128; ++i) {
        static const char kHex[] = "0123456789ABCDEF";
        const unsigned b = (i * 37 + 11) & 0xFF;
        program += kHex[b >> 4];
        program += kHex[b & 15];
    }
    program += "\t00\r\n";
    struct Case {
        const char* what;
        std::function<int()> send;
        std::string wire;
    };
    std::string version(kVersionRequest);
    const std::vector<Case> cases = {
        {"version request", [&] { return link.SendFrame(version.data()); }, "#CVRRQ\t6E\r\n"},
        {"same text again", [&] { return link.SendFrame(version.data()); }, "#CVRRQ\t6E\r\n"},
        {"ack", [&] { return link.SendAck(); }, "#CMDOK\r\n"},
        {"model reply", [&] { return link.SendModelReply(); }, "#CMDND\tPX417R-AIS\t7D\r\n"},
        {"status reply", [&] { return link.SendStatusReply(); }, "#CFLSD\t00\t7D\r\n"},
        {"flash program", [&] { return link.SendFrame(program.data()); },
         program.substr(0, 274) + "67\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.send(), static_cast<int>(c.wire.size())) << c.what;
        EXPECT_EQ(pty.Receive(c.wire.size(), kWait), c.wire) << c.what;
        char tx[32];
        std::snprintf(tx, sizeof tx, "TX:(%03zu)[%s", c.wire.size(), c.wire.substr(0, 6).c_str());
        EXPECT_GE(log.Count(tx), 1) << c.what << "\n" << log.Dump();
    }
    EXPECT_EQ(pty.Drain(50ms), "");
    EXPECT_EQ(version, "#CVRRQ\t6E\r\n");  // the placeholder was filled in the caller's copy
}

TEST_F(SerialLinkTest, MalformedFrameShowsBoxAndSendsNothing) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    char noTab[] = "#CVRRQX00\r\n";
    char noTabBeforeChecksum[] = "#CFLSD\t00X00\r\n";
    for (char* text : {noTab, noTabBeforeChecksum}) {
        EXPECT_EQ(link.SendFrame(text), -1) << text;
    }
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) {
        EXPECT_EQ(box.text, "Send Data Format Error");
        EXPECT_EQ(box.icon, BoxIcon::None);
    }
    EXPECT_EQ(log.Count("TX:"), 0) << log.Dump();
    EXPECT_EQ(pty.Drain(50ms), "");
}

TEST_F(SerialLinkTest, WriteWithoutOpenPortFails) {
    EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), -1);
    EXPECT_EQ(link.SendAck(), -1);
    EXPECT_EQ(link.PortClose(), 1);  // closed link: nothing to do
}

TEST_F(SerialLinkTest, ReceivesFramesFromTheFarEnd) {
    ASSERT_EQ(Connect(frames), 1) << log.Dump();
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 1);
    EXPECT_EQ(log.Count("COM receive thread start. ID=0x"), 1) << log.Dump();

    const std::string version = WithChecksum("#CVRDQ\t03.00.02\t00\r\n");
    ASSERT_TRUE(pty.Send("noise#CMDOK\r\n#CVR"));
    ASSERT_EQ(frames.WaitFor(1).size(), 1u);
    ASSERT_TRUE(pty.Send(version.substr(4)));
    ASSERT_TRUE(pty.Send("#CFLSD\t00\t7d\r\n#CMD#CMDOK\r\n#CMDOK\r\n#CFLSD\t00\t7D\r\n"));
    const auto got = frames.WaitFor(4);
    EXPECT_EQ(
        got, (std::vector<std::string>{"#CMDOK\r\n", version, "#CMDOK\r\n", "#CFLSD\t00\t7D\r\n"}));
    ASSERT_TRUE(log.WaitFor("RX:(014)[#CFLSD\t00\t7D"));
    EXPECT_EQ(log.Count("] Error!"), 2) << log.Dump();
}

TEST_F(SerialLinkTest, CloseEndsReceivingAndReopenContinuesTheFrame) {
    ASSERT_EQ(Connect(frames), 1);
    // One write, so "#CM" is read together with the ack it follows.
    ASSERT_TRUE(pty.Send("#CMDOK\r\n#CM"));
    ASSERT_EQ(frames.WaitFor(1).size(), 1u);

    EXPECT_EQ(link.PortClose(), 1);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(log.Count("ThreadComRecv Finished."), 1) << log.Dump();
    EXPECT_EQ(link.portNumber, kPort);

    // 0: the remembered port, with the same settings.
    ASSERT_EQ(link.ConnectPort(0, frames.sink()), 1);
    ASSERT_TRUE(pty.Send("DSY\r\n"));
    EXPECT_EQ(frames.WaitFor(2), (std::vector<std::string>{"#CMDOK\r\n", "#CMDSY\r\n"}));
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 2);
}

TEST_F(SerialLinkTest, ConnectWhileOpenKeepsThePort) {
    ASSERT_EQ(Connect(frames), 1);
    EXPECT_EQ(link.ConnectPort(201, other.sink()), 1);
    EXPECT_EQ(link.portNumber, kPort);
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 1);
    ASSERT_TRUE(pty.Send("#CMDOK\r\n"));
    EXPECT_EQ(frames.WaitFor(1).size(), 1u);
    EXPECT_TRUE(other.frames().empty());
}

// The holder here is this same process, which the program never is: no
// process is named (the table of open failures in app_port_access_test has
// holders of other processes).
TEST_F(SerialLinkTest, PortInUseCannotBeOpenedTwice) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    {
        PosixLinePort intruder;
        const auto failure = intruder.Open(pty.devicePath(), LineSettings{});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, PortOpenFailure::Kind::InUse);
        EXPECT_TRUE(failure->text.starts_with("in use by another program\n")) << failure->text;
    }
    EXPECT_EQ(link.PortClose(), 1);

    PosixLinePort holder;
    ASSERT_FALSE(holder.Open(pty.devicePath(), LineSettings{}));
    EXPECT_EQ(Connect(frames), 0);
    EXPECT_EQ(link.openFlag, 0);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    const std::string reason = "COM200 (" + pty.devicePath() + "): in use by another program\n";
    EXPECT_TRUE(shown[0].text.starts_with("Com port open error.\n" + reason)) << shown[0].text;
    EXPECT_EQ(shown[0].icon, BoxIcon::None);
    const auto failure = link.LastOpenFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, PortOpenFailure::Kind::InUse);
    EXPECT_TRUE(failure->text.starts_with(reason)) << failure->text;
    EXPECT_EQ(log.Count("COM200 open failed: " + pty.devicePath() + ": in use by another program"),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("ThreadComRecv"), 0);

    // An open that succeeds leaves no failure behind.
    holder.Close();
    EXPECT_EQ(Connect(frames), 1);
    EXPECT_FALSE(link.LastOpenFailure());
}

TEST_F(SerialLinkTest, FailedOpensRememberTheNumberAndLogWhy) {
    // A link whose device is gone is no port at all.
    dir.Link("Gone Radio (COM201)", "/nonexistent/tty");
    struct Case {
        std::uint16_t number;
        std::string logLine;
        std::string box;
    };
    const std::vector<Case> cases = {
        {555, "COM555 open failed: no such port", "Com port open error.\nCOM555: no such port"},
        {201, "COM201 open failed: no such port", "Com port open error.\nCOM201: no such port"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link.ConnectPort(c.number, frames.sink()), 0);
        EXPECT_EQ(link.portNumber, c.number);
        EXPECT_EQ(link.openFlag, 0);
        EXPECT_EQ(log.Count(c.logLine), 1) << log.Dump();
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.boxes().back().text, c.box);
        const auto failure = link.LastOpenFailure();
        ASSERT_TRUE(failure) << c.number;
        EXPECT_EQ(failure->kind, PortOpenFailure::Kind::NoSuchPort) << c.number;
    }
    EXPECT_EQ(boxes.boxes().size(), cases.size());
}

TEST_F(SerialLinkTest, HangUpEndsReceivingButLeavesTheLinkOpen) {
    ASSERT_EQ(Connect(frames), 1);
    ASSERT_TRUE(pty.Send("#CMDOK\r\n"));
    ASSERT_EQ(frames.WaitFor(1).size(), 1u);

    pty.HangUp();
    ASSERT_TRUE(log.WaitFor("ThreadComRecv Finished.")) << log.Dump();
    EXPECT_EQ(link.openFlag, 1);
    EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), -1);
    // Connect does nothing while the flag is 1 ...
    EXPECT_EQ(Connect(frames), 1);
    EXPECT_EQ(log.Count("ThreadComRecv Start"), 1);
    // ... until a close.
    EXPECT_EQ(link.PortClose(), 1);
    EXPECT_EQ(link.openFlag, 0);
    EXPECT_EQ(log.Count("ThreadComRecv Finished."), 1) << log.Dump();
}

TEST_F(SerialLinkTest, WritersOnManyThreadsNeverInterleave) {
    ASSERT_EQ(Connect(frames), 1);
    constexpr int kThreads = 4;
    constexpr int kFramesEach = 40;
    std::set<std::string> expected;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFramesEach; ++i) {
            expected.insert(WithChecksum("#CMDND\tW" + std::to_string(t) + "-" + std::to_string(i) +
                                         std::string(t * 20, 'x') + "\t00\r\n"));
        }
        writers.emplace_back([this, t] {
            for (int i = 0; i < kFramesEach; ++i) {
                std::string text = "#CMDND\tW" + std::to_string(t) + "-" + std::to_string(i) +
                                   std::string(t * 20, 'x') + "\t00\r\n";
                if (t == 0) {
                    link.SendAck();  // fixed replies share the path
                }
                link.SendFrame(text.data());
            }
        });
    }
    std::size_t total = kFramesEach * kAck.size();
    for (const auto& f : expected) total += f.size();
    const std::string wire = pty.Receive(total, kWait * 2);
    for (auto& w : writers) w.join();

    std::multiset<std::string> seen;
    std::size_t start = 0;
    int acks = 0;
    for (std::size_t end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string frame = wire.substr(start, end + 2 - start);
        if (frame == "#CMDOK\r\n") {
            ++acks;
        } else {
            seen.insert(frame);
        }
    }
    EXPECT_EQ(start, wire.size());
    EXPECT_EQ(acks, kFramesEach);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(SerialLinkTest, WriteTimesOutWhenTheFarEndStopsReading) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    // The far end reads nothing: the line's buffers fill, then a write gives
    // up after its time-out with fewer bytes than asked for.
    const std::string block(256, 'A');
    long written = 0;
    int writes = 0;
    do {
        written = link.PortWrite(block.data(), block.size());
        ++writes;
    } while (written == static_cast<long>(block.size()) && writes < 100000);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<long>(block.size()));
    // The link still works once the far end reads again.
    pty.Drain(200ms);
    EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
}

// What a queued writer must never suffer from the one ahead of it: the chunk
// gives up on a full line after its own time-out, and the acknowledgement
// queued behind it for longer than its 580 ms still gets its whole budget,
// while nothing already on the line is thrown away.
// Waits until the thread `tid` sleeps in the kernel (blocked in a lock or a
// poll), or `limit` passes. The kernel's own word, so a busy machine cannot
// make a test guess wrong about which thread got somewhere first.
bool WaitUntilBlocked(pid_t tid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');  // the name may hold blanks
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST_F(SerialLinkTest, TwoWritersOnAFullLineLoseNothingToEachOther) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    const std::size_t queued = pty.FillTowardsFarEnd('q');
    ASSERT_GT(queued, 0u);
    const std::string chunk(50, 'c');  // 1000 ms time-out, and no room on the line
    std::atomic<long> chunkWritten{-2};
    std::atomic<long> ackWritten{-2};
    std::atomic<pid_t> workerTid{0};
    std::thread worker([&] {
        workerTid = ::gettid();
        chunkWritten = link.PortWrite(chunk.data(), chunk.size());
    });
    while (workerTid.load() == 0) std::this_thread::yield();
    // The only writer so far, so where it blocks it holds the line: waiting
    // for room on it.
    if (!WaitUntilBlocked(workerTid.load(), 5s)) {
        worker.join();
        FAIL() << "the first writer never blocked on the full line";
    }
    std::thread responder([&] { ackWritten = link.SendAck(); });
    worker.join();
    // The far end reads again once the chunk has given up.
    const std::string wire = pty.ReceiveUntil("#CMDOK\r\n", kWait * 2);
    responder.join();
    ASSERT_GE(chunkWritten.load(), 0);
    EXPECT_LT(chunkWritten.load(), static_cast<long>(chunk.size()));
    EXPECT_EQ(ackWritten.load(), 8);
    EXPECT_EQ(wire, std::string(queued, 'q') +
                        chunk.substr(0, static_cast<std::size_t>(chunkWritten.load())) +
                        "#CMDOK\r\n");
}

TEST_F(SerialLinkTest, CloseLetsWrittenBytesReachTheFarEnd) {
    ASSERT_EQ(link.PortOpen(kPort, 0, 115200, 8, 0, 0), 1);
    std::string data;
    for (int i = 0; i < 3000; ++i) data += static_cast<char>('A' + i % 26);
    ASSERT_EQ(link.PortWrite(data.data(), data.size()), static_cast<long>(data.size()));
    EXPECT_EQ(link.PortClose(), 1);
    EXPECT_EQ(pty.Receive(data.size(), kWait), data);
}

// A pseudo-terminal takes bytes at once, so the line's own clock says when
// they can have reached the far end: every write adds its wire time, 10 bits
// a byte at the configured rate.
TEST_F(SerialLinkTest, LineClearAtAddsEachWritesWireTime) {
    for (const std::uint32_t rate : {300u, 9600u, 115200u}) {
        ASSERT_EQ(link.PortOpen(kPort, 0, rate, 8, 0, 0), 1);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
        EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), 8);
        const auto after = std::chrono::steady_clock::now();
        EXPECT_GE(link.LineClearAt(), before + WireTime(16, rate)) << rate;
        EXPECT_LE(link.LineClearAt(), after + WireTime(16, rate)) << rate;
        EXPECT_EQ(pty.Receive(16, kWait).size(), 16u);
    }
}

// Every rate of the line settings reaches the device, the four that termios
// has no name for included; a pseudo-terminal has no low-latency mode, which
// is logged once per open and is not fatal.
TEST_F(SerialLinkTest, EveryRateOfTheLineSettingsOpens) {
    for (const std::uint32_t rate : kBaudRates) {
        ASSERT_EQ(link.PortOpen(kPort, 0, rate, 8, 0, 0), 1) << rate << "\n" << log.Dump();
        EXPECT_EQ(LineRate(pty.slaveDescriptor()), std::optional<std::uint32_t>(rate));
        EXPECT_EQ(link.PortClose(), 1);
    }
    EXPECT_EQ(log.Count("no low-latency mode"), static_cast<int>(kBaudRates.size())) << log.Dump();
}

TEST_F(SerialLinkTest, DeviceWithoutLineStateFailsAsAStateRead) {
    const std::string plain = dir.path() + "/plain-file";  // no "(COM": not a port itself
    std::ofstream(plain) << "not a port";
    dir.Link("Null Device (COM202)", "/dev/null");
    dir.Link("Plain File (COM203)", plain);
    for (const std::uint16_t number : {202, 203}) {
        const std::size_t before = boxes.boxes().size();
        EXPECT_EQ(link.ConnectPort(number, frames.sink()), 0) << number;
        EXPECT_EQ(link.openFlag, 0);
        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), before + 2) << number;
        EXPECT_EQ(shown[before].text, "GetCommState Failed");
        EXPECT_EQ(shown[before].caption, "SIO ERROR");
        EXPECT_EQ(shown[before].icon, BoxIcon::None);
        EXPECT_EQ(shown[before + 1].text, "Com port open error.\nCOM" + std::to_string(number) +
                                              " (" +
                                              (number == 202 ? std::string("/dev/null") : plain) +
                                              "): not a terminal: its line state cannot be read");
    }
    EXPECT_EQ(log.Count("ThreadComRecv"), 0);
}

TEST_F(SerialLinkTest, OnlyAVanishedDeviceCountsAsLost) {
    struct Case {
        const char* what;
        bool hangUp;
        int lost;
    };
    for (const Case c : {Case{"far end hangs up", true, 1}, Case{"port closed", false, 0}}) {
        PtyPair line;
        dir.Link("Lost Radio (COM204)", line.devicePath());
        std::atomic<int> lost{0};
        ASSERT_EQ(link.ConnectPort(204, frames.sink(), [&] { ++lost; }), 1) << c.what;
        const int finished = log.Count("ThreadComRecv Finished.");
        if (c.hangUp) {
            line.HangUp();
            ASSERT_TRUE(log.WaitFor("ThreadComRecv Finished.", finished + 1)) << c.what;
            EXPECT_TRUE(port.DeviceLost()) << c.what;
            EXPECT_EQ(link.PortWrite("#CMDOK\r\n", 8), -1) << c.what;
        }
        EXPECT_EQ(link.PortClose(), 1);
        EXPECT_EQ(lost.load(), c.lost) << c.what;
        std::filesystem::remove(dir.path() + "/Lost Radio (COM204)");
    }
}

}  // namespace
}  // namespace pellion
