// The built simulator as users meet it: a separate process on a
// pseudo-terminal linked into a private port directory, driven with frames
// written here, answers checked byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = 10s;  // generous: the machine is shared
constexpr auto kAnswerTimeout = 5s;
constexpr auto kQuiet = 200ms;  // "nothing comes" window
const std::string kDefaultLink = "TRB-42K Simulated Radio (COM200)";

const std::string kOk = "#CMDOK\r\n";
// The checksum is the XOR of the bytes from # through the tab in front of it. With no fields that
// is just the tag and one tab, and the whole frame is 11 bytes long.
const std::string kVersionRequest = MakeFrameWithChecksum("CVRRQ", {}, FrameXor("#CVRRQ\t"));
// For this text the XOR, with # and both tabs included, comes to 41, the value the first test
// spells out by hand.
const std::string kVersion = MakeFrame("CVRDQ", {"3.00.03"});
const std::string kWriteOn = MakeFrame("CFLMC", {"01"});
const std::string kWriteOff = MakeFrame("CFLMC", {"03"});
const std::string kErase = MakeFrame("CFLER", {"000000"});
// A status read is answered with the status first and #CMDOK second, the reverse of write-on,
// erase and chunk frames. The expected strings below depend on that order.
const std::string kStatusRead = MakeFrame("CFLSR", {"00"});
std::string Status(const std::string& hex) {
    return MakeFrame("CFLSD", {hex});
}

// 128 bytes whose values depend on the address, so misplaced chunks show.
std::string ChunkBytes(unsigned address) {
    std::string bytes;
    // Neighbouring chunks start 7 apart: address 0 starts with 00, 0x80 with 07 and 0x200, the
    // fourth chunk after the first, with 1C. The mask lets the values wrap within a byte.
    for (unsigned i = 0; i < 128; ++i) bytes += static_cast<char>((address / 128 * 7 + i) & 0xFF);
    return bytes;
}
std::string Chunk(unsigned address) {
    std::string hex;
    char digits[8];
    for (char byte : ChunkBytes(address)) {
        // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed
        // and print as FFFFFF80 rather than 80.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        hex += digits;
    }
    std::snprintf(digits, sizeof digits, "%06X", address);
    // The length field is hexadecimal: 80 stands for the 128 bytes of ChunkBytes, which become 256
    // digits. It has to change together with the loop bound there.
    return MakeFrame("CFLWR", {digits, "80", hex});
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The log's escaping, written out independently.
std::string Escaped(const std::string& frame) {
    std::string out;
    for (char c : frame) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// One simulator in its own temporary directory; "{dir}" in an argument
// stands for that directory.
class SimFixture {
  public:
    explicit SimFixture(std::vector<std::string> args,
                        std::function<void(const std::string&)> prepare = {})
        : portDir_(dir_.path() + "/ports") {
        // Done on the fixture's own copy of the arguments, because the directory's name is not
        // known until dir_ exists. The 5 is the length of {dir}, and one occurrence per argument
        // is replaced.
        for (auto& arg : args) {
            if (const auto at = arg.find("{dir}"); at != std::string::npos)
                arg.replace(at, 5, dir_.path());
        }
        // Has to run before the process starts, so that the simulator finds the prepared file or
        // link already in place.
        if (prepare) prepare(portDir_);
        process_.emplace(PELLION_RADIO_SIM, args, portDir_, dir_.path() + "/stderr.txt");
    }

    // The device path from the next "ready" line, or "" when none came.
    std::string WaitReady() {
        // Later calls wait for a further ready line, which is how the reopen test learns the
        // second device.
        const auto line = process_->WaitForLine("ready ", kStartTimeout);
        return line ? line->substr(6) : std::string();
    }
    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string LinkPath(const std::string& name = kDefaultLink) const {
        return portDir_ + "/" + name;
    }
    const std::string& portDir() const { return portDir_; }
    SimProcess& process() { return *process_; }
    std::string Stderr() const { return ReadFile(dir_.path() + "/stderr.txt"); }
    // SIGTERM; the summary line and the exit status.
    std::pair<std::string, std::optional<int>> Stop() {
        process_->Signal(SIGTERM);
        // A missing summary becomes empty text, so the caller's comparison fails with a readable
        // message.
        const auto summary = process_->WaitForLine("summary ", kStartTimeout);
        return {summary.value_or(""), process_->WaitExit(kStartTimeout)};
    }

  private:
    // Order matters: portDir_ is built from dir_, and since members are destroyed in reverse, the
    // process object goes before the directory it works in.
    TempDir dir_;
    std::string portDir_;
    std::optional<SimProcess> process_;
};

// Writes a frame and expects exactly these bytes back, then nothing more.
void Exchange(LineClient& line, const std::string& frame, const std::string& expected) {
    line.Write(frame);
    const std::string answer = line.Read(expected.size(), kAnswerTimeout);
    EXPECT_EQ(answer, expected) << "answer to " << Escaped(frame);
    // When no answer is expected, the read above asks for zero bytes and this window is the whole
    // check, so it lasts the full 200 ms. After an answer 20 ms are enough to catch bytes that
    // follow directly, which keeps long tables quick.
    EXPECT_EQ(line.ReadFor(expected.empty() ? kQuiet : 20ms), "")
        << "more than expected after " << Escaped(frame);
}

struct Turn {
    std::string frame;
    std::string answer;  // all reply bytes, in order
};

TEST(RadioSimLine, ListsItselfAnswersAnUpdateAndCleansUp) {
    SimFixture sim({"--log", "{dir}/radio.log"});
    const std::string device = sim.WaitReady();
    ASSERT_FALSE(device.empty()) << sim.Stderr();
    ASSERT_TRUE(fs::is_symlink(sim.LinkPath())) << "no link in " << sim.portDir();
    EXPECT_EQ(fs::read_symlink(sim.LinkPath()).string(), device);

    const std::vector<Turn> version = {
        {MakeFrame("CFLSL", {"A7"}), kOk},
        {kVersionRequest, kOk + "#CVRDQ\t3.00.03\t41\r\n" + kOk},
    };
    // The #CMDOK sent by the host gets no answer, yet it counts as a received frame and has its
    // own RX line in the log.
    const std::vector<Turn> update = {
        {"#CMDSY\r\n", kOk},
        {MakeFrame("CMDNR", {"KALVESTRA"}), "#CMDND\tTRB-42K\t47\r\n" + kOk},
        {MakeFrame("CFLID", {"QZC51M"}),
         "#CMDND\tTRB-42K\t47\r\n" + kOk + "#CFLSD\t00\t7D\r\n#CFLSD\t00\t7D\r\n"},
        {kWriteOn, kOk + Status("00")},
        {kErase, kOk + Status("00")},
        {MakeFrame("CFLCB", {"000000"}), Status("00") + kOk},
        {kStatusRead, Status("00") + kOk},
        {kOk, ""},
        {Chunk(0), kOk + Status("00")},
        {kWriteOff, kOk},
    };
    {
        LineClient line(sim.LinkPath());  // through the link, as the updater opens it
        ASSERT_TRUE(line.ok());
        for (const Turn& turn : version) Exchange(line, turn.frame, turn.answer);
    }
    {
        // The host closes the port between the version check and the update.
        LineClient line(sim.LinkPath());
        ASSERT_TRUE(line.ok());
        for (const Turn& turn : update) Exchange(line, turn.frame, turn.answer);
    }

    const auto [summary, status] = sim.Stop();
    // Twelve frames are the 2 of the version check and the 10 of the update, so the count carries
    // on when the host closes and reopens the port. The last address is that of the last byte
    // programmed: 0 + 128 - 1 = 7F.
    EXPECT_EQ(
        summary,
        "summary frames_received=12 chunks_programmed=1 first_address=000000 last_address=00007F");
    EXPECT_EQ(status, std::optional<int>(0)) << sim.Stderr();
    // symlink_status looks at the link itself. A plain exists would follow it, and with the device
    // gone a leftover link would pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath()))) << "link left behind";

    std::string expectedLog;
    for (const auto* turns : {&version, &update}) {
        for (const Turn& turn : *turns) {
            expectedLog += "RX " + Escaped(turn.frame) + "\n";
            std::string rest = turn.answer;
            // An answer is logged one line per frame, not per turn, so it is cut after each LF.
            // The version answer, for example, gives one RX line and then three TX lines.
            for (auto end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
                expectedLog += "TX " + Escaped(rest.substr(0, end + 1)) + "\n";
                rest.erase(0, end + 1);
            }
        }
    }
    EXPECT_EQ(ReadFile(sim.Path("radio.log")), expectedLog);
}

TEST(RadioSimLine, FlashFileHoldsWhatWasProgrammed) {
    SimFixture sim({"--flash-out", "{dir}/flash.bin", "--flash-range"});
    ASSERT_FALSE(sim.WaitReady().empty()) << sim.Stderr();
    LineClient line(sim.LinkPath());
    Exchange(line, kWriteOn, kOk + Status("00"));
    Exchange(line, kErase, kOk + Status("00"));
    // 0x100 to 0x1FF is skipped on purpose, to show what the file holds for flash that was erased
    // but not programmed.
    for (unsigned address : {0x000000u, 0x000080u, 0x000200u}) {
        Exchange(line, Chunk(address), kOk + Status("00"));
    }
    sim.process().Signal(SIGUSR1);
    // Waiting for this line before reading makes sure the simulator has acted on the signal; it
    // goes on serving the line afterwards.
    EXPECT_EQ(sim.process().WaitForLine("flash-out ", kStartTimeout),
              "flash-out " + sim.Path("flash.bin"));
    // The chunk at 0x80 ends at 0xFF and the next begins at 0x200, which leaves 0x100 erased bytes
    // between them.
    const std::string gap(0x100, '\xFF');
    EXPECT_EQ(ReadFile(sim.Path("flash.bin")),
              ChunkBytes(0) + ChunkBytes(0x80) + gap + ChunkBytes(0x200));

    Exchange(line, Chunk(0x300), kOk + Status("00"));
    const auto [summary, status] = sim.Stop();
    EXPECT_EQ(
        summary,
        "summary frames_received=6 chunks_programmed=4 first_address=000000 last_address=00037F");
    // The file is written again at the end, now up to 0x37F. The chunk at 0x200 ends at 0x27F, so
    // only 0x80 erased bytes precede 0x300, half of the first gap.
    EXPECT_EQ(ReadFile(sim.Path("flash.bin")), ChunkBytes(0) + ChunkBytes(0x80) + gap +
                                                   ChunkBytes(0x200) + gap.substr(0x80) +
                                                   ChunkBytes(0x300));
}

TEST(RadioSimLine, WholeFlashIsWrittenWithoutRange) {
    SimFixture sim({"--flash-out", "{dir}/flash.bin"});
    ASSERT_FALSE(sim.WaitReady().empty()) << sim.Stderr();
    {
        LineClient line(sim.LinkPath());
        Exchange(line, kWriteOn, kOk + Status("00"));
        Exchange(line, kErase, kOk + Status("00"));
        // The last chunk of the flash: 0xFFFF80 + 0x80 = 0x1000000, the full size checked below.
        Exchange(line, Chunk(0xFFFF80), kOk + Status("00"));
    }
    EXPECT_EQ(sim.Stop().second, std::optional<int>(0));
    const std::string flash = ReadFile(sim.Path("flash.bin"));
    // Must stop the test on failure, because substr below throws when the file is shorter than its
    // start position.
    ASSERT_EQ(flash.size(), 0x1000000u);
    // This finds the chunk's start because its first byte is not FF: 0xFFFF80 / 128 * 7 has the
    // low byte F9.
    EXPECT_EQ(flash.find_first_not_of('\xFF'), 0xFFFF80u);
    EXPECT_EQ(flash.substr(0xFFFF80), ChunkBytes(0xFFFF80));
}

TEST(RadioSimLine, MisbehavesOnTheLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<Turn> turns;
    };
    const std::string version = kOk + kVersion + kOk;
    // The complement differs from the right checksum in every bit, so it cannot match by chance:
    // 41 becomes BE.
    const std::string badVersion =
        kOk + MakeFrameWithChecksum("CVRDQ", {"3.00.03"}, ~FrameXor("#CVRDQ\t3.00.03\t")) + kOk;
    const std::string model = MakeFrame("CMDND", {"TRB-42K"});
    const Turn on{kWriteOn, kOk + Status("00")}, erase{kErase, kOk + Status("00")};
    // A number after a tag picks which of its frames is hit: with CVRRQ:1 the second request is
    // answered normally. A status set after a chunk lasts, so the status read that follows reports
    // 04 again. With always, the chunk at 0 is dropped when it is resent too, while the one at
    // 0x80 goes through, so the rule sticks to the chunk and not to the running count.
    const std::vector<Case> cases = {
        {{"--version-text", "3.01.00"},
         {{kVersionRequest, kOk + MakeFrame("CVRDQ", {"3.01.00"}) + kOk}}},
        {{"--busy", "2"},
         {{kStatusRead, Status("01") + kOk},
          {kStatusRead, Status("01") + kOk},
          {kStatusRead, Status("00") + kOk}}},
        {{"--status-after-id", "10"},
         {{MakeFrame("CFLID", {"QZC51M"}), model + kOk + Status("10") + Status("10")}}},
        {{"--status-after-chunk", "2:04"},
         {on,
          erase,
          {Chunk(0), kOk + Status("00")},
          {Chunk(0x80), kOk + Status("04")},
          {kStatusRead, Status("04") + kOk}}},
        {{"--cmder", "CFLER"}, {on, {kErase, "#CMDER\r\n"}}},
        {{"--cmdun", "CVRRQ:1"}, {{kVersionRequest, "#CMDUN\r\n"}, {kVersionRequest, version}}},
        {{"--drop", "CVRRQ:1"}, {{kVersionRequest, ""}, {kVersionRequest, version}}},
        {{"--drop", "CFLWR:1:always"},
         {on, erase, {Chunk(0), ""}, {Chunk(0), ""}, {Chunk(0x80), kOk + Status("00")}}},
        {{"--corrupt", "CVRRQ:1"}, {{kVersionRequest, badVersion}, {kVersionRequest, version}}},
        {{"--hangup", "CFLSL"}, {{kVersionRequest, version}}},  // the selected frame never comes
        {{"--baud", "115200", "--delay", "1"}, {{kVersionRequest, version}}},
        {{"--com", "201", "--model", "PX-9"},
         {{MakeFrame("CMDNR", {"K"}), MakeFrame("CMDND", {"PX-9"}) + kOk}}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& arg : c.args) name += arg + " ";
        SCOPED_TRACE(name);
        // A new simulator for each row, since the options count frames and chunks from the start
        // of the process.
        SimFixture sim(c.args);
        const std::string device = sim.WaitReady();
        ASSERT_FALSE(device.empty()) << sim.Stderr();
        // Opened by its device path, so the row works whatever link name its options lead to.
        LineClient line(device);
        for (const Turn& turn : c.turns) Exchange(line, turn.frame, turn.answer);
        EXPECT_EQ(sim.Stop().second, std::optional<int>(0));
    }
}

TEST(RadioSimLine, DelayAndPacingHoldAnswersBack) {
    struct Case {
        std::vector<std::string> args;
        std::chrono::milliseconds atLeast;
    };
    // Version request and its answer: 11 + 8 + 19 + 8 = 46 bytes, 460 bits.
    const std::vector<Case> cases = {
        {{"--delay", "300"}, 300ms},
        {{"--delay-on", "CVRRQ:1=300"}, 300ms},
        {{"--baud", "1200"}, std::chrono::milliseconds(460 * 1000 / 1200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        SimFixture sim(c.args);
        const std::string device = sim.WaitReady();
        ASSERT_FALSE(device.empty()) << sim.Stderr();
        LineClient line(device);
        const auto start = Clock::now();
        Exchange(line, kVersionRequest, kOk + kVersion + kOk);
        // Only a lower bound is checked, as a busy machine may add any amount of time.
        EXPECT_GE(Clock::now() - start, c.atLeast);
    }
}

TEST(RadioSimLine, LatencyTimerHandsAnswersOverOnlyAtItsTicks) {
    SimFixture sim({"--usb-latency", "100"});
    const std::string device = sim.WaitReady();
    ASSERT_FALSE(device.empty()) << sim.Stderr();
    LineClient line(device);
    Exchange(line, kVersionRequest, kOk + kVersion + kOk);  // now just after a tick
    constexpr int kTurns = 4;
    const auto start = Clock::now();
    for (int i = 0; i < kTurns; ++i) Exchange(line, kVersionRequest, kOk + kVersion + kOk);
    // Each request arrives just after the tick that carried the last answer.
    EXPECT_GE(Clock::now() - start, kTurns * 90ms);
}

TEST(RadioSimLine, PacedLineTakesTheHostsBytesNoFasterThanTheRate) {
    // 300 bytes of noise before the request, all written at once by the
    // host: with the exchange's 46 bytes, 3460 bits, 1.44 s at 2400 baud.
    SimFixture sim({"--baud", "2400"});
    const std::string device = sim.WaitReady();
    ASSERT_FALSE(device.empty()) << sim.Stderr();
    LineClient line(device);
    const auto start = Clock::now();
    line.Write(std::string(300, 'x') + kVersionRequest);
    const std::string expected = kOk + kVersion + kOk;
    EXPECT_EQ(line.Read(expected.size(), 10s), expected);
    // 3460 bits at 2400 baud give 1441 ms. If the noise went through unpaced, the remaining 46
    // bytes would need just 191 ms, well below the bound.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds((300 + 46) * 10 * 1000 / 2400));
}

TEST(RadioSimLine, HangUpAtAChunkEndsTheLineAndTheProgram) {
    SimFixture sim({"--hangup-at-chunk", "2"});
    const std::string device = sim.WaitReady();
    ASSERT_FALSE(device.empty()) << sim.Stderr();
    LineClient line(sim.LinkPath());
    Exchange(line, kWriteOn, kOk + Status("00"));
    Exchange(line, kErase, kOk + Status("00"));
    Exchange(line, Chunk(0), kOk + Status("00"));
    // Written without Exchange because no answer comes: the second chunk makes the simulator hang
    // up.
    line.Write(Chunk(0x80));
    EXPECT_TRUE(line.HungUp(kAnswerTimeout));
    // The chunk that triggers the hang-up counts among the 4 received frames but is not
    // programmed, so the last address stays at 7F. No signal is sent here; the program ends by
    // itself.
    EXPECT_EQ(
        sim.process().WaitForLine("summary ", kStartTimeout),
        "summary frames_received=4 chunks_programmed=1 first_address=000000 last_address=00007F");
    EXPECT_EQ(sim.process().WaitExit(kStartTimeout), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.LinkPath())));
}

TEST(RadioSimLine, HangUpWithReopenServesANewLineUnderTheSameName) {
    SimFixture sim({"--hangup", "CVRRQ:1", "--on-hangup", "reopen"});
    ASSERT_FALSE(sim.WaitReady().empty()) << sim.Stderr();
    LineClient first(sim.LinkPath());
    // The unit request behind it in the same write went down with the old line.
    first.Write(kVersionRequest + MakeFrame("CFLSL", {"A7"}));
    EXPECT_TRUE(first.HungUp(kAnswerTimeout));
    const std::string second = sim.WaitReady();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(fs::read_symlink(sim.LinkPath()).string(), second);
    // A second entry would mean that the old link, or a helper used to replace it, was left in the
    // directory.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(sim.portDir()), {}).size(), 1u)
        << "only the one link in the port directory";
    LineClient line(sim.LinkPath());
    // Had the unit request been carried over to the new line, its #CMDOK would turn up here.
    EXPECT_EQ(line.ReadFor(kQuiet), "");
    // The hang-up was set for the first version request, and that count is not restarted by the
    // reopen, so this one is answered.
    Exchange(line, kVersionRequest, kOk + kVersion + kOk);
}

TEST(RadioSimLine, ServesAGivenDevice) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling one. grantpt and
    // unlockpt must both succeed before the simulator can open the other end.
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(grantpt(controller), 0);
    ASSERT_EQ(unlockpt(controller), 0);
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // at once.
    const std::string device = ptsname(controller);
    LineClient host(controller);  // this test plays the updater on the other side

    SimFixture sim({"--device", device});
    EXPECT_EQ(sim.WaitReady(), device) << sim.Stderr();
    Exchange(host, kVersionRequest, kOk + kVersion + kOk);
    EXPECT_FALSE(fs::exists(sim.portDir())) << "no link for a given device";
}

TEST(RadioSimLine, StartupProblemsAreReportedNotIgnored) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::function<void(const std::string&)> prepare;  // gets the port directory
        std::optional<int> exitStatus;                    // nothing: it must start
        std::string stderrPart;
    };
    // A wrong option exits with 2, a device or name that cannot be used with 1. A regular file
    // under the port name is refused, whereas a link whose target no longer exists is replaced and
    // the simulator starts.
    const std::vector<Case> cases = {
        {"unknown option", {"--bogus"}, {}, 2, "unknown option --bogus"},
        {"no such device", {"--device", "{dir}/nothing"}, {}, 1, "cannot open"},
        {"name taken by a file",
         {},
         [](const std::string& dir) {
             // The simulator has not run yet, so the port directory must be made here first.
             fs::create_directories(dir);
             std::ofstream(dir + "/" + kDefaultLink) << "x";
         },
         1,
         "port name in use"},
        {"stale link of a killed simulator is replaced",
         {},
         [](const std::string& dir) {
             fs::create_directories(dir);
             fs::create_symlink("/dev/pts/does-not-exist", dir + "/" + kDefaultLink);
         },
         std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFixture sim(c.args, c.prepare);
        if (!c.exitStatus) {
            const std::string device = sim.WaitReady();
            ASSERT_FALSE(device.empty()) << sim.Stderr();
            EXPECT_EQ(fs::read_symlink(sim.LinkPath()).string(), device);
            continue;
        }
        // No signal is sent: the process has to give up by itself. Waiting for its exit first also
        // means the error text is complete when it is read.
        EXPECT_EQ(sim.process().WaitExit(kStartTimeout), c.exitStatus);
        EXPECT_NE(sim.Stderr().find(c.stderrPart), std::string::npos) << sim.Stderr();
    }
}

}  // namespace
}  // namespace pellion::test
