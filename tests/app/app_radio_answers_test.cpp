// What the radio's answers say, end to end: the console program against the
// simulated radio. An error status in an answer ends the write; an answer
// that comes late, or never, is not taken for the answer to a later command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app_process.h"
#include "support/sim_process.h"
#include "update_files.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

// A run takes a few seconds; the late and dropped answers add a chunk's
// time-out (8 s) or three, and an answer given up the finish's (5 s).
constexpr auto kRunLimit = 90s;

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::mt19937 random(23);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

struct AnswerCase {
    const char* name;
    std::vector<S3Block> image;
    std::vector<std::string> radioArgs;
    int exitCode;
    std::vector<std::string> lines;  // each must appear in the output
    bool flashHoldsImage;            // the image starts at 0 and must be in the flash
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RadioAnswers, DecideTheUpdate) {
    const AnswerCase& c = GetParam();
    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    ::mkdir(ports.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    std::ofstream(imagePath, std::ios::binary) << SRecordFile(c.image);

    const std::string flashPath = work.path() + "/flash.bin";
    std::vector<std::string> radioArgs = {"--port-dir", ports, "--flash-out", flashPath,
                                          "--flash-range"};
    radioArgs.insert(radioArgs.end(), c.radioArgs.begin(), c.radioArgs.end());
    SimProcess radio(PELLION_RADIO_SIM, radioArgs, ports, work.path() + "/radio.stderr");
    ASSERT_TRUE(radio.WaitForLine("ready", 10s));

    // The program's line runs at its default 115200 baud, as the radio's.
    AppProcess app(PELLION_APP, {"--console", "/f" + imagePath},
                   {{"PELLION_PORT_DIR", ports}, {"XDG_RUNTIME_DIR", runtime}}, work.path(),
                   work.path() + "/output.txt");
    const auto exitCode = app.WaitExit(kRunLimit);
    const std::string output = app.Output();
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, c.exitCode) << output;
    for (const std::string& line : c.lines)
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;
    EXPECT_EQ(output.find("Complete!!") != std::string::npos, c.exitCode == 0) << output;

    radio.Signal(SIGTERM);
    ASSERT_TRUE(radio.WaitExit(10s));
    if (c.flashHoldsImage) {
        ASSERT_EQ(c.image.size(), 1u);
        EXPECT_TRUE(FlashHoldsImage(flashPath, c.image[0].data));
    }
}

const std::string kMustRewrite =
    "[note] Update failed: the radio must be written again before use.";

const std::vector<AnswerCase> kAnswerCases = {
    {"ProgramErrorOnEveryChunk",
     {{0, RandomBytes(1024)}},
     {"--status-on", "CFLWR=04"},
     1,
     {"[status] The radio reported flash error 04 ( 04*Program Error) at 000000.", kMustRewrite,
      "[exit] 1"},
     false},
    // An image that begins at FFFFF8: its one chunk runs past the 16 MiB
    // flash, and the radio programs nothing and says so.
    {"AreaErrorPastTheFlash",
     {{0xFFFFF8, RandomBytes(8)}},
     {},
     1,
     {"[status] The radio reported flash error 20 ( 20*Area Error) at FFFFF8.", kMustRewrite,
      "[exit] 1"},
     false},
    {"EraseError",
     {{0, RandomBytes(256)}},
     {"--status-on", "CFLER=02"},
     1,
     {"[status] The radio reported flash error 02 ( 02*Erase Error) on the erase.", kMustRewrite,
      "[exit] 1"},
     false},
    {"NotBlankAfterTheErase",
     {{0, RandomBytes(256)}},
     {"--status-on", "CFLCB=81"},
     1,
     {"[status] The radio reported flash error 81 ( 01*Blank Error 80*BUSY/Idol) on the blank "
      "check.",
      kMustRewrite, "[exit] 1"},
     false},
    // The fifth chunk's answer comes after its time-out and the chunk is
    // sent again; the radio refuses the 127th chunk frame, which is the
    // last chunk. Taken for the next command's answers, the late answer
    // used to shift every later one and hand the refusal to the finish.
    {"LateAnswerThenARefusedChunk",
     {{0, RandomBytes(16100)}},
     {"--baud", "115200", "--delay-on", "CFLWR:5=9000", "--cmder", "CFLWR:127"},
     1,
     {"[status] Command Canceled. (#CFLWR 003E80 80 ",
      kMustRewrite + " The radio refused chunk 126 of 126 (#CMDER).", "[exit] 1"},
     false},
    // Every send of the fifth chunk is answered 9 s late (its time-out is
    // 8 s), so the resend's own answer comes after it was given up. Taken for
    // the next chunk's, it used to put every later answer one chunk behind:
    // the refusal of the last chunk reached the finish, and its error status
    // was never looked at ("Complete!!" with the last chunk missing). The
    // line must now go quiet before the next chunk, so the late answer is
    // absorbed and the last chunk's own answer is its own.
    {"AnswersLateTwiceThenTheLastChunkRefused",
     {{0, RandomBytes(1300)}},
     {"--baud", "115200", "--delay-on", "CFLWR:5:always=9000", "--cmder", "CFLWR:12"},
     1,
     {kMustRewrite + " The radio refused chunk 11 of 11 (#CMDER).", "[exit] 1"},
     false},
    {"AnswersLateTwiceThenAnErrorOnTheLastChunk",
     {{0, RandomBytes(1300)}},
     {"--baud", "115200", "--delay-on", "CFLWR:5:always=9000", "--status-on", "CFLWR:12=04"},
     1,
     {"[status] The radio reported flash error 04 ( 04*Program Error) at 000500.",
      kMustRewrite + " The radio reported flash error 04 on chunk 11 of 11.", "[exit] 1"},
     false},
    {"LateAnswer",
     {{0, RandomBytes(16100)}},
     {"--baud", "115200", "--delay-on", "CFLWR:5=9000"},
     0,
     {"[exit] 0"},
     true},
    // No duplicate ever comes: the resend's answer is taken, the one still
    // owed is given up after a time-out.
    {"DroppedAnswer",
     {{0, RandomBytes(16100)}},
     {"--baud", "115200", "--drop", "CFLWR:5"},
     0,
     {"[exit] 0"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Console, RadioAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellion::test
