// Whole updates by the Windows program: pellion.exe --console under Wine,
// against the simulated radio of the Linux build on a pseudo-terminal that
// the test prefix maps onto a COM port. Built for the build machine (it
// starts both processes and reads the radio's flash), like the far end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_process.h"
#include "app/update_files.h"
#include "support/sim_process.h"
#include "windows/wine_radio.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous bounds: a run takes a few seconds; the 300-baud one, and those
// with answers late or lost, about half a minute.
constexpr auto kRunLimit = 180s;
constexpr auto kRadioLimit = 10s;  // to end after a signal

struct WineUpdateCase {
    const char* name;
    // "{half-written}" stands for a state file of a radio left erased by an
    // update cut short.
    std::vector<std::string> radioArgs;
    std::vector<std::string> args;  // after --console, the port and the image
    std::size_t imageBytes;
    int exitCode;
    std::vector<std::string> lines;    // each must appear in the output
    std::vector<std::string> absent;   // none may appear in the output
    std::vector<std::string> unheard;  // commands the radio must not have received
    bool flashHoldsImage;
    std::size_t chunksSentTwice = 0;  // with the flash checked: chunks resent after a time-out
};

void PrintTo(const WineUpdateCase& c, std::ostream* os) {
    *os << c.name;
}

// The frames the radio received, from its log ("RX <frame>" lines).
std::vector<std::string> Received(const std::string& radioLog) {
    std::ifstream in(radioLog);
    std::vector<std::string> frames;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RX ", 0) == 0) frames.push_back(line.substr(3));
    }
    return frames;
}

const std::string kPortNumber = std::to_string(PELLION_WINE_UPDATE_PORT);

// Runs a Windows program under Wine in the test prefix, its output into a
// file of the work folder; its exit code, or nothing when it did not end.
std::optional<int> RunInWine(const std::string& program, const std::vector<std::string>& args,
                             const std::string& work, std::string& output) {
    std::vector<std::string> wineArgs = {PELLION_WINE_HARNESS_DIR, program};
    wineArgs.insert(wineArgs.end(), args.begin(), args.end());
    AppProcess app(PELLION_RUN_IN_WINE, wineArgs, {}, work, work + "/output.txt");
    const auto exitCode = app.WaitExit(kRunLimit);
    output = app.Output();
    return exitCode;
}

// The radio on a pseudo-terminal of its own, mapped onto the prefix's port.
std::unique_ptr<SimProcess> StartRadio(const std::string& work, std::vector<std::string> args) {
    return StartRadioOnComPort(PELLION_WINE_HARNESS_DIR, work, PELLION_WINE_UPDATE_PORT,
                               std::move(args));
}

class WineUpdate : public ::testing::TestWithParam<WineUpdateCase> {};

TEST_P(WineUpdate, EndsAsOnLinux) {
    const WineUpdateCase& c = GetParam();
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, c.imageBytes);
    const std::string flashPath = work.path() + "/flash.bin";
    const std::string radioLog = work.path() + "/radio.log";

    std::vector<std::string> radioArgs = {"--flash-out", flashPath, "--flash-range", "--log",
                                          radioLog};
    for (std::string arg : c.radioArgs) {
        if (arg == "{half-written}") {
            arg = work.path() + "/radio.state";
            std::ofstream(arg, std::ios::binary)
                << "pellion-radio-sim state 1\nhalf-written 1\nprogrammed none\n";
        }
        radioArgs.push_back(arg);
    }
    const auto radio = StartRadio(work.path(), radioArgs);
    ASSERT_TRUE(radio) << "the simulated radio did not start";

    std::vector<std::string> args = {"--console", "/s0", "--port=" + kPortNumber, "--firmware",
                                     WinePath(imagePath)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    const auto exitCode = RunInWine(PELLION_WINDOWS_APP, args, work.path(), output);
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, c.exitCode) << output;
    for (const std::string& line : c.lines)
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;
    for (const std::string& line : c.absent)
        EXPECT_EQ(output.find(line), std::string::npos) << "\"" << line << "\" in:\n" << output;

    radio->Signal(SIGTERM);
    radio->WaitExit(kRadioLimit);
    const std::vector<std::string> received = Received(radioLog);
    for (const std::string& command : c.unheard) {
        EXPECT_TRUE(std::none_of(received.begin(), received.end(),
                                 [&](const std::string& f) { return f.rfind(command, 0) == 0; }))
            << "the radio received " << command;
    }
    if (!c.flashHoldsImage) return;
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
    // Every chunk crossed once, unless the case makes the radio answer late:
    // a resend would mean a time-out that started before its chunk had
    // crossed the line.
    std::vector<std::string> chunks;
    std::copy_if(received.begin(), received.end(), std::back_inserter(chunks),
                 [](const std::string& f) { return f.rfind("#CFLWR", 0) == 0; });
    std::sort(chunks.begin(), chunks.end());
    const auto distinct =
        static_cast<std::size_t>(std::unique(chunks.begin(), chunks.end()) - chunks.begin());
    EXPECT_GE(distinct, (c.imageBytes + 127) / 128);
    EXPECT_EQ(chunks.size() - distinct, c.chunksSentTwice) << "chunks sent twice";
}

const std::string kPort = "COM" + kPortNumber;
const std::string kMustRewrite =
    "[note] Update failed: the radio must be written again before use.";

const std::vector<WineUpdateCase> kCases = {
    {"Completes",
     {},
     {},
     8 * 1024,
     0,
     {"[action] Version on " + kPort, "[version] Current Version : 3.00.03",
      "[status] Now updating...", "[progress] 100%", "[info] Complete!!", "[exit] 0"},
     {"[retry]"},
     {},
     true},
    // The gate: nothing is erased on a radio that needs no update.
    {"LatestVersionStops",
     {"--version-text", "3.01.00"},
     {},
     8 * 1024,
     3,
     {"[error] This radio has the latest basic program installed.", "[exit] 3"},
     {"Complete!!"},
     {"#CFLER", "#CFLWR"},
     false},
    // A radio whose version cannot be read is neither up to date nor touched
    // unasked; --recover writes it.
    {"UnreadableVersionStops",
     {"--state", "{half-written}", "--half-written-version", "dashes"},
     {},
     8 * 1024,
     1,
     {"[error] The radio's version could not be read: it answered \"------\".",
      "To write it anyway, run the update again with --recover.", "[exit] 1"},
     {"Complete!!"},
     {"#CFLID", "#CFLER", "#CFLWR"},
     false},
    {"UnreadableVersionWithRecover",
     {"--state", "{half-written}", "--half-written-version", "loader"},
     {"--recover"},
     8 * 1024,
     0,
     {"It is written anyway (--recover).", "[info] Complete!!", "[exit] 0"},
     {},
     {},
     true},
    // A radio switched off mid-write: the loss is said at once, not after a
    // chunk's time-outs and resends.
    {"HangUpMidWrite",
     {"--hangup-at-chunk", "5"},
     {},
     8 * 1024,
     1,
     {kPort + " was lost", "[exit] 1"},
     {"Complete!!", "[retry]"},
     {},
     false},
    // At 300 baud a chunk needs 9.3 s on the wire, longer than its 8 s
    // answer time-out, which counts from when the chunk has crossed.
    {"SlowLine300Baud",
     {"--baud", "300"},
     {"--line=300:8:N:1:D"},
     256,
     0,
     {"[info] Complete!!", "[exit] 0"},
     {"[retry]"},
     {},
     true},
    // The fifth chunk's every send is answered 9 s late (its time-out is
    // 8 s), so the resend's own answer comes after it was given up; the
    // last chunk, the twelfth frame, is refused or gets an error status.
    // The late answer must not be taken for the next chunk's, nor the last
    // chunk's objection for the finish's.
    {"AnswersLateTwiceThenTheLastChunkRefused",
     {"--baud", "115200", "--delay-on", "CFLWR:5:always=9000", "--cmder", "CFLWR:12"},
     {},
     1300,
     1,
     {kMustRewrite + " The radio refused chunk 11 of 11 (#CMDER).", "[exit] 1"},
     {"Complete!!"},
     {"#CFLMC\\t02"},
     false},
    {"AnswersLateTwiceThenAnErrorOnTheLastChunk",
     {"--baud", "115200", "--delay-on", "CFLWR:5:always=9000", "--status-on", "CFLWR:12=04"},
     {},
     1300,
     1,
     {"[status] The radio reported flash error 04 ( 04*Program Error) at 000500.",
      kMustRewrite + " The radio reported flash error 04 on chunk 11 of 11.", "[exit] 1"},
     {"Complete!!"},
     {},
     false},
    // The controls: only the first send answered late (the resend's answer
    // follows it at once), and an answer that never comes.
    {"FirstAnswerLate",
     {"--baud", "115200", "--delay-on", "CFLWR:5=9000"},
     {},
     1300,
     0,
     {"[info] Complete!!", "[exit] 0"},
     {},
     {},
     true,
     1},
    {"AnswerDropped",
     {"--baud", "115200", "--drop", "CFLWR:5"},
     {},
     1300,
     0,
     {"[info] Complete!!", "[exit] 0"},
     {},
     {},
     true,
     1},
};

INSTANTIATE_TEST_SUITE_P(UnderWine, WineUpdate, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line of a report that names the image's CRC-32.
std::string CrcLine(const std::string& report) {
    const auto at = report.find("CRC-32: ");
    return at == std::string::npos ? std::string()
                                   : report.substr(at, report.find_first_of("\r\n", at) - at);
}

// A shop's copy: pellion.exe packed on Linux with an image, which the copy
// then reports (--info) and writes with no file given.
TEST(WinePackedCopy, ReportsAndWritesItsImage) {
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, 4 * 1024);
    const std::string copy = work.path() + "/pellion.exe";
    AppProcess pack(PELLION_HOST_PACK,
                    {PELLION_WINDOWS_APP, "-o", copy, "--image", imagePath, "--seed", "7", "-q"},
                    {}, work.path(), work.path() + "/pack.txt");
    ASSERT_EQ(pack.WaitExit(kRunLimit), 0) << pack.Output();
    AppProcess show(PELLION_HOST_PACK, {"--show", copy}, {}, work.path(),
                    work.path() + "/show.txt");
    ASSERT_EQ(show.WaitExit(kRunLimit), 0) << show.Output();
    const std::string packedCrc = CrcLine(show.Output());
    ASSERT_FALSE(packedCrc.empty()) << show.Output();
    ASSERT_NE(packedCrc, "CRC-32: 00000000") << "nothing was packed";

    std::string info;
    EXPECT_EQ(RunInWine(copy, {"--info"}, work.path(), info), 0) << info;
    EXPECT_EQ(CrcLine(info), packedCrc) << info;

    const std::string flashPath = work.path() + "/flash.bin";
    const auto radio = StartRadio(work.path(), {"--flash-out", flashPath, "--flash-range"});
    ASSERT_TRUE(radio) << "the simulated radio did not start";
    std::string output;
    EXPECT_EQ(RunInWine(copy, {"--console", "/s0", "--port=" + kPortNumber}, work.path(), output),
              0)
        << output;
    EXPECT_NE(output.find("[info] Complete!!"), std::string::npos) << output;
    radio->Signal(SIGTERM);
    ASSERT_TRUE(radio->WaitExit(kRadioLimit));
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
}

}  // namespace
}  // namespace pellion::test
