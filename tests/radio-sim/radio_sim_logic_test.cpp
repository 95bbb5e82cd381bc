// The simulated radio's logic without a line: options, frame selection,
// frame cutting, the answers (normal, refused, misbehaving) and its link.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flash_model.h"
#include "frame_reader.h"
#include "frame_selector.h"
#include "radio_simulator.h"
#include "sim_line.h"
#include "sim_options.h"
#include "sim_state.h"
#include "support/sim_process.h"

namespace pellion::sim {
namespace {

using test::MakeFrame;
using test::MakeFrameWithChecksum;
using namespace std::chrono_literals;

// Wraps each part in brackets so that empty strings, tabs and leading spaces stay visible in
// failure messages: {"--state="} prints as "[--state=] ".
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += "[" + part + "] ";
    return out;
}

// The three bare answers carry no tab and no checksum, just eight characters with CR LF, so they
// are written out literally instead of going through MakeFrame.
const std::string kOk = "#CMDOK\r\n";
const std::string kErr = "#CMDER\r\n";
const std::string kUn = "#CMDUN\r\n";
// Builds the radio's status answer from two hex digits. Status("00") is "#CFLSD\t00\t7D\r\n",
// where 7D is the XOR of all characters from '#' through the last tab.
std::string Status(const std::string& hex) {
    return MakeFrame("CFLSD", {hex});
}
// Builds a program frame whose data is one hex digit repeated. Each byte takes two digits, so fill
// '1' with the default count gives 256 characters, or 0x80 bytes of 0x11. Passing a lower-case
// fill such as 'a', or a count above 0x80, gives a deliberately bad frame.
std::string Chunk(const std::string& address, char fill, int count = 0x80) {
    // Room for two hex digits and the terminating NUL, so counts must stay at or below 0xFF;
    // snprintf would cut a longer number short.
    char countText[3];
    std::snprintf(countText, sizeof countText, "%02X", count);
    return MakeFrame("CFLWR", {address, countText, std::string(2 * count, fill)});
}
// The checksum is spelled out, so this frame does not depend on the helper's own sum. With no
// fields the XOR runs over "#CVRRQ" and one tab: 67 after the letters, then 67 ^ 09 = 6E.
const std::string kVersionRequest = MakeFrameWithChecksum("CVRRQ", {}, 0x6E);
// Control 01 enters write mode, and 03 in the next constant leaves it. Entering is answered with
// OK and a status, leaving with OK alone.
const std::string kWriteOn = MakeFrame("CFLMC", {"01"});
const std::string kWriteOff = MakeFrame("CFLMC", {"03"});
const std::string kErase = MakeFrame("CFLER", {"000000"});
const std::string kBlank = MakeFrame("CFLCB", {"000000"});
const std::string kStatusRead = MakeFrame("CFLSR", {"00"});
const std::string kModelRequest = MakeFrame("CMDNR", {"KALVESTRA"});
const std::string kIdConfirm = MakeFrame("CFLID", {"QZC51M"});
const std::string kModel = MakeFrame("CMDND", {"TRB-42K"});
const std::string kVersion = MakeFrame("CVRDQ", {"3.00.03"});

// ---- options ----

struct OptionCase {
    std::vector<std::string> args;
    std::string errorPart;  // empty: must parse
    // Called only when errorPart is empty, so refused cases leave it as nullptr. A case that must
    // parse has to supply one, since calling an empty std::function throws.
    std::function<bool(const SimOptions&)> check;
};

// Each row is parsed on its own, starting from the defaults. A refused row only has to contain
// errorPart somewhere in its message, so the wording around that fragment can change freely.
TEST(SimOptions, ParsesEachOptionAndRefusesBadValues) {
    const std::vector<OptionCase> cases = {
        {{},
         "",
         [](const SimOptions& o) {
             // With no arguments the link name is built from the default model and port 200, while
             // baud rate 0, no busy reads and no id code leave those behaviours off.
             return o.versionText == "3.00.03" &&
                    o.linkName == "TRB-42K Simulated Radio (COM200)" && o.baudRate == 0 &&
                    o.busyReads == 0 && !o.idCode;
         }},
        {{"--version-text", "3.00.05"},
         "",
         [](const SimOptions& o) { return o.versionText == "3.00.05"; }},
        {{"--version-text=3.01.00"},
         "",
         [](const SimOptions& o) { return o.versionText == "3.01.00"; }},
        {{"--version-text="}, "", [](const SimOptions& o) { return o.versionText.empty(); }},
        {{"--version-text", "3.00\t.05"}, "no TAB", nullptr},
        {{"--model", std::string(65, 'M')}, "at most 64", nullptr},
        {{"--com", "201"},
         "",
         [](const SimOptions& o) { return o.linkName == "TRB-42K Simulated Radio (COM201)"; }},
        {{"--com", "0"}, "port number", nullptr},
        {{"--name", "Bench radio (COM7)"},
         "",
         [](const SimOptions& o) { return o.linkName == "Bench radio (COM7)"; }},
        {{"--name", "Bench radio"}, "(COM<n>)", nullptr},
        {{"--name", "Bench radio (COM)"}, "(COM<n>)", nullptr},
        {{"--name", "a/b (COM7)"}, "without '/'", nullptr},
        {{"--name", "X (COM7)", "--com", "8"}, "not both", nullptr},
        {{"--busy", "2"},
         "",
         [](const SimOptions& o) { return o.busyReads == 2 && o.busyFrom == 1; }},
        {{"--busy", "3:4"},
         "",
         [](const SimOptions& o) { return o.busyReads == 3 && o.busyFrom == 4; }},
        {{"--busy", "1:0"}, "COUNT", nullptr},
        {{"--busy", "two"}, "COUNT", nullptr},
        {{"--status-after-id", "10"},
         "",
         [](const SimOptions& o) {
             // The option is a shorthand: it is stored as an ordinary statusOn entry for CFLID.
             // Occurrence 0 stands for every such frame; a user cannot type it, because an
             // explicit ":0" is refused with "from 1". The value is read as hex, so "10" is 0x10.
             return o.statusOn.size() == 1 && o.statusOn[0].selector.command == "CFLID" &&
                    o.statusOn[0].selector.occurrence == 0 && o.statusOn[0].status == 0x10;
         }},
        {{"--status-after-id", "100"}, "status byte", nullptr},
        {{"--status-after-chunk", "40:0x04"},
         "",
         [](const SimOptions& o) {
             // The two halves use different bases: the chunk number is decimal (40), the status is
             // hex and may carry a 0x prefix.
             return o.statusAfterChunk && o.statusAfterChunk->chunk == 40 &&
                    o.statusAfterChunk->status == 4;
         }},
        {{"--status-after-chunk", "40"}, "CHUNK:HEX", nullptr},
        {{"--status-on", "CFLER:1=02"},
         "",
         [](const SimOptions& o) {
             return o.statusOn.size() == 1 && o.statusOn[0].selector.occurrence == 1 &&
                    o.statusOn[0].status == 2;
         }},
        {{"--drop", "CFLWR:5", "--drop", "#CVRRQ"},
         "",
         [](const SimOptions& o) {
             // Repeating the option adds a selector instead of replacing the earlier one, and a
             // leading '#' on the command is dropped. Without a ":N" part the occurrence stays 0.
             return o.drop.size() == 2 && o.drop[0].command == "CFLWR" &&
                    o.drop[0].occurrence == 5 && !o.drop[0].repeats &&
                    o.drop[1].command == "CVRRQ" && o.drop[1].occurrence == 0;
         }},
        {{"--drop", "CFLWR:5:always"}, "", [](const SimOptions& o) { return o.drop[0].repeats; }},
        {{"--drop", "cflwr"}, "five-letter", nullptr},
        {{"--cmder", "CFLWR:0"}, "from 1", nullptr},
        {{"--cmdun", "CFLWR:2:sometimes"}, "always", nullptr},
        {{"--corrupt", "CFLW"}, "five-letter", nullptr},
        {{"--hangup-at-chunk", "40"},
         "",
         [](const SimOptions& o) {
             // Another shorthand: chunk 40 becomes the 40th CFLWR frame in the general hangup
             // list, so both spellings share one mechanism.
             return o.hangup.size() == 1 && o.hangup[0].command == "CFLWR" &&
                    o.hangup[0].occurrence == 40;
         }},
        {{"--delay", "250"}, "", [](const SimOptions& o) { return o.delay == 250ms; }},
        {{"--delay", "-1"}, "milliseconds", nullptr},
        {{"--delay-on", "CFLWR:3=1500"},
         "",
         [](const SimOptions& o) {
             return o.delayOn.size() == 1 && o.delayOn[0].selector.occurrence == 3 &&
                    o.delayOn[0].delay == 1500ms;
         }},
        {{"--delay-on", "CFLWR:3"}, "SELECTOR=MS", nullptr},
        {{"--baud", "9600"}, "", [](const SimOptions& o) { return o.baudRate == 9600; }},
        {{"--baud", "fast"}, "bits per second", nullptr},
        {{"--usb-latency", "16"}, "", [](const SimOptions& o) { return o.usbLatency == 16ms; }},
        {{"--usb-latency", "256"}, "0 (none) to 255", nullptr},
        {{"--on-hangup", "reopen"},
         "",
         [](const SimOptions& o) { return o.onHangup == HangupAction::Reopen; }},
        {{"--on-hangup", "later"}, "exit or reopen", nullptr},
        {{"--half-written-version", "garbage", "--state", "radio.state"},
         "",
         [](const SimOptions& o) {
             return o.halfWrittenAnswer == HalfWrittenAnswer::Garbage &&
                    o.statePath == "radio.state";
         }},
        {{"--half-written-version", "nothing"}, "silent, no-reply", nullptr},
        {{"--state="}, "a path", nullptr},
        {{"--flash-out", "f.bin", "--flash-range"},
         "",
         [](const SimOptions& o) { return o.flashOutPath == "f.bin" && o.flashRangeOnly; }},
        {{"--flash-range=yes"}, "no value", nullptr},
        {{"--log"}, "needs a value", nullptr},
        {{"--bogus", "1"}, "unknown option --bogus", nullptr},
        {{"stray"}, "unexpected argument", nullptr},
    };
    // Success and failure are told apart by whether result.options holds a value; the error text
    // matters only for refused rows.
    for (const OptionCase& c : cases) {
        const OptionsResult result = ParseSimOptions(c.args);
        if (c.errorPart.empty()) {
            // This must be an ASSERT, because the next line dereferences the optional. The refused
            // branch dereferences nothing and can carry on with EXPECT.
            ASSERT_TRUE(result.options) << Join(c.args) << " error: " << result.error;
            EXPECT_TRUE(c.check(*result.options)) << Join(c.args);
        } else {
            EXPECT_FALSE(result.options) << Join(c.args);
            EXPECT_NE(result.error.find(c.errorPart), std::string::npos)
                << Join(c.args) << " expected error with \"" << c.errorPart << "\", got \""
                << result.error << "\"";
        }
    }
}

// ---- selectors ----

TEST(FrameRule, PicksTheChosenFrameAndOptionallyItsResends) {
    // The frames and expected lists run in parallel, so they must have the same length: expected
    // is indexed by the frame's position without a bounds check.
    struct Case {
        std::string selector;
        std::vector<std::string> frames;  // sent in this order
        std::vector<bool> expected;
    };
    // The chunks differ in address and data, so a repeated b is recognisably a resend and c is a
    // new frame. With "CFLWR:2:always" the frames a, b, b, c, b match as no, yes, yes, no, yes:
    // the rule picks b as the second CFLWR and then follows its text, even after c has come
    // between.
    const std::string a = Chunk("000000", 'A'), b = Chunk("000080", 'B'), c = Chunk("000100", 'C');
    const std::vector<Case> cases = {
        {"CFLWR", {a, kErase, b}, {true, false, true}},
        {"CFLWR:2", {a, b, b, c}, {false, true, false, false}},
        {"CFLWR:2:always", {a, b, b, c, b}, {false, true, true, false, true}},
        {"CFLER:1", {a, kErase, kErase}, {false, true, false}},
    };
    for (const Case& k : cases) {
        std::string error;
        auto selector = ParseFrameSelector(k.selector, error);
        ASSERT_TRUE(selector) << k.selector << ": " << error;
        // One rule serves the whole sequence, because an "always" rule has to remember which frame
        // it picked. Creating it anew for each frame would lose the resends.
        FrameRule rule(*selector);
        // Occurrences are counted per command and not per frame. For "CFLER:1" the frames are a
        // chunk and two erases, and the first erase matches although it is the second frame sent.
        std::map<std::string, std::uint32_t> counts;
        for (std::size_t i = 0; i < k.frames.size(); ++i) {
            // Skips the '#' and takes the five-letter command, the form in which selectors store
            // it.
            const std::string command = k.frames[i].substr(1, 5);
            // The count is raised before the call, so the first frame of a command has number 1,
            // in line with selectors counting from 1. The frame text goes along so that resends
            // can be recognised.
            EXPECT_EQ(rule.Matches(command, ++counts[command], k.frames[i]), k.expected[i])
                << k.selector << " frame " << i + 1 << " " << command;
        }
    }
}

// ---- frame cutting ----

TEST(FrameReader, CutsFramesFromTheByteStream) {
    // Each piece is handed to the reader by a separate Feed call, as if it came from a separate
    // read of the line. Expected frames are counted over all pieces together.
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        std::vector<ReceivedFrame> expected;
    };
    // The split at 100 characters falls inside the data digits, which begin after the 17
    // characters of command, address, count and tabs. The reader has to keep the first part until
    // the rest arrives.
    const std::string chunk = Chunk("123480", 'F');
    // At 1108 characters this run is longer than kMaxFrameLength. The reader is expected to hand
    // over the first kMaxFrameLength characters once, marked overlong, to give nothing for the
    // remainder, and to pick up again at the next '#'.
    const std::string overlong = "#CFLWR" + std::string(1100, 'A') + "\r\n";
    const std::vector<Case> cases = {
        {"whole", {kOk}, {{kOk, false}}},
        {"in pieces", {"#CM", "DOK\r", "\n"}, {{kOk, false}}},
        {"two in one read", {kOk + kVersionRequest}, {{kOk, false}, {kVersionRequest, false}}},
        {"noise before", {"\x00zz\r\n" + kOk}, {{kOk, false}}},
        {"'#' restarts", {"#CFL" + kOk}, {{kOk, false}}},
        {"program frame", {chunk.substr(0, 100), chunk.substr(100)}, {{chunk, false}}},
        {"overlong, then resync",
         {overlong + kOk},
         {{overlong.substr(0, kMaxFrameLength), true}, {kOk, false}}},
        {"LF without CR is still a frame", {"#CMDOK\n"}, {{"#CMDOK\n", false}}},
    };
    for (const Case& c : cases) {
        // A new reader for each case, since it holds unfinished input between Feed calls and would
        // carry leftovers into the next case.
        FrameReader reader;
        std::vector<ReceivedFrame> frames;
        // Feed appends to frames, so a single call may add none, one or several.
        for (const auto& piece : c.pieces) reader.Feed(piece, frames);
        // Guards the loop below, which indexes expected by the number of frames received.
        ASSERT_EQ(frames.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].text, c.expected[i].text) << c.name << " frame " << i;
            EXPECT_EQ(frames[i].overlong, c.expected[i].overlong) << c.name << " frame " << i;
        }
    }
}

// ---- answers ----

struct Step {
    // One exchange: the host's frame and the complete reaction to it. The trailing members have
    // defaults, so most steps name only the frame and the replies that go out.
    std::string frame;
    std::vector<std::string> sent;       // replies that go out
    std::vector<std::string> dropped{};  // replies withheld
    // When the radio hangs up, the cases expect no replies at all, neither sent nor dropped.
    bool hangUp = false;
};

// Feeds the frames in order to one radio, so a step sees the modes, counts and flash contents left
// by the steps before it, and the caller can inspect the radio afterwards. The checks are EXPECTs:
// a failed step is reported with its number and the rest still run.
void RunSteps(const std::string& name, RadioSimulator& radio, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Reaction reaction = radio.OnFrame(steps[i].frame);
        std::vector<std::string> sent, dropped;
        // Withheld replies stay in the reaction with a flag, which lets a test see what would have
        // been sent. Order is compared within each list, but not between sent and dropped replies.
        for (const auto& reply : reaction.replies)
            (reply.dropped ? dropped : sent).push_back(reply.text);
        EXPECT_EQ(sent, steps[i].sent) << name << ", step " << i + 1 << ": " << steps[i].frame
                                       << " notes: " << Join(reaction.notes);
        EXPECT_EQ(dropped, steps[i].dropped) << name << ", step " << i + 1;
        EXPECT_EQ(reaction.hangUp, steps[i].hangUp) << name << ", step " << i + 1;
    }
}

// Builds options through the real parser, so the behaviour tests also cover how the arguments are
// understood. If parsing fails the test is marked failed and goes on with default options, which
// avoids reading an empty optional.
SimOptions Options(const std::vector<std::string>& args) {
    OptionsResult result = ParseSimOptions(args);
    EXPECT_TRUE(result.options) << result.error;
    return result.options.value_or(SimOptions{});
}

// Runs a complete session on one radio. Order within an answer matters: commands that act (write
// mode on, erase, program) send OK first and a status after it, while queries (model, blank check,
// status) send their data first and OK last. The version request has an OK on both sides, and the
// id confirmation adds two status frames after its OK.
TEST(RadioSimulator, AnswersAWholeUpdateByteForByte) {
    SimOptions options;
    FlashModel flash;
    RadioSimulator radio(options, flash);
    RunSteps("update", radio,
             {
                 {MakeFrame("CFLSL", {"A7"}), {kOk}},
                 {kVersionRequest, {kOk, "#CVRDQ\t3.00.03\t41\r\n", kOk}},
                 {"#CMDSY\r\n", {kOk}},
                 {kModelRequest, {kModel, kOk}},
                 {kIdConfirm, {kModel, kOk, "#CFLSD\t00\t7D\r\n", "#CFLSD\t00\t7D\r\n"}},
                 {kWriteOn, {kOk, Status("00")}},
                 {"#CMDSY\r\n", {kOk}},
                 {kErase, {kOk, Status("00")}},
                 {kBlank, {Status("00"), kOk}},
                 {kStatusRead, {Status("00"), kOk}},
                 {kOk, {}},  // the host's acknowledgement gets no answer
                 {Chunk("000000", '1'), {kOk, Status("00")}},
                 {Chunk("000080", '2'), {kOk, Status("00")}},
                 {kWriteOff, {kOk}},
                 {MakeFrame("CFLMC", {"02"}), {kOk}},
             });
    EXPECT_FALSE(radio.InWriteMode());
    // Counts every step above, including the host's own OK that gets no answer.
    EXPECT_EQ(radio.Stats().framesReceived, 15u);
    EXPECT_EQ(radio.Stats().chunksProgrammed, 2u);
    ASSERT_TRUE(flash.ProgrammedRange());
    EXPECT_EQ(flash.ProgrammedRange()->first, 0u);
    // The range is inclusive: two chunks of 0x80 bytes from address 0 cover 0x00 to 0xFF.
    EXPECT_EQ(flash.ProgrammedRange()->last, 0xFFu);
    // The last byte of the first chunk and the first of the second, which shows that the chunks
    // meet without overlap. Fill '1' reads back as 0x11, and the byte just past the range is still
    // at the erased value 0xFF.
    EXPECT_EQ(flash.Contents()[0x7F], 0x11);
    EXPECT_EQ(flash.Contents()[0x80], 0x22);
    EXPECT_EQ(flash.Contents()[0x100], 0xFF);
}

TEST(RadioSimulator, RefusesBadFramesAndCommandsOutOfTheirMode) {
    struct Case {
        std::string name;
        // Brings the radio into the needed mode. These answers are ignored, so a mistake here
        // shows up only through the final step.
        std::vector<std::string> before;  // answers not checked
        Step step;
    };
    const std::string erased[] = {kWriteOn, kErase};
    // Puts write mode and an erase ahead of the given frames. Cases about bad program data need
    // both; otherwise the radio would answer CMDER for the missing mode or erase, and the case
    // would pass for the wrong reason.
    auto inSession = [&](std::vector<std::string> more) {
        std::vector<std::string> all(std::begin(erased), std::end(erased));
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    std::string lowerCase = MakeFrame("CFLER", {"000000"});  // checksum 7D
    // Third character from the end, just before CR LF, is the second checksum digit, so 7D becomes
    // 7d. The value is still right as a number; only the letter case makes the frame bad.
    lowerCase[lowerCase.size() - 3] = 'd';
    // Three kinds of trouble get different answers. A malformed frame or one out of its mode gets
    // CMDER; a command the radio does not know gets CMDUN; a valid program frame that the flash
    // cannot carry out gets OK and a non-zero status. A chunk at FFFF80 ends exactly at the
    // flash's end, 0x1000000, and succeeds, while FFFFC0 would run 0x40 bytes past it and gives
    // 20. Writing 0xFF over 0x00 gives 04, because programming can clear bits but not set them.
    const std::vector<Case> cases = {
        {"wrong checksum", {}, {MakeFrameWithChecksum("CVRRQ", {}, 0x6F), {kErr}}},
        {"lower-case checksum digits", inSession({}), {lowerCase, {kErr}}},
        {"LF without CR", {}, {"#CMDSY\n", {kErr}}},
        {"lower-case command", {}, {"#cmdsy\r\n", {kErr}}},
        {"9 characters", {}, {"#CMDSY\tA\r\n", {kErr}}},
        {"version request without checksum", {}, {"#CVRRQ\r\n", {kErr}}},
        {"CP mode with a field", {}, {MakeFrame("CMDSY", {"00"}), {kErr}}},
        {"unit request with a long field", {}, {MakeFrame("CFLSL", {"A7B"}), {kErr}}},
        {"unknown write mode control", {}, {MakeFrame("CFLMC", {"07"}), {kErr}}},
        {"unknown command", {}, {MakeFrame("CXYZW", {"00"}), {kUn}}},
        {"unknown bare command", {}, {"#QQQQQ\r\n", {kUn}}},
        {"host's error answer", {}, {kErr, {}}},
        {"host's status answer", {}, {Status("00"), {}}},
        {"erase outside write mode", {}, {kErase, {kErr}}},
        {"erase with a lower-case address", {kWriteOn}, {MakeFrame("CFLER", {"00000a"}), {kErr}}},
        {"program outside write mode", {}, {Chunk("000000", '0'), {kErr}}},
        {"program before an erase", {kWriteOn}, {Chunk("000000", '0'), {kErr}}},
        {"program after leaving write mode",
         inSession({kWriteOff, kWriteOn}),
         {Chunk("000000", '0'), {kErr}}},
        {"program with short data",
         inSession({}),
         {MakeFrame("CFLWR", {"000000", "80", std::string(254, '0')}), {kErr}}},
        {"program with lower-case data", inSession({}), {Chunk("000000", 'a'), {kErr}}},
        {"program with count 0", inSession({}), {MakeFrame("CFLWR", {"000000", "00", ""}), {kErr}}},
        {"program with count 81", inSession({}), {Chunk("000000", '0', 0x81), {kErr}}},
        {"short chunk is fine", inSession({}), {Chunk("000010", '0', 0x10), {kOk, Status("00")}}},
        {"last chunk of the flash", inSession({}), {Chunk("FFFF80", '0'), {kOk, Status("00")}}},
        {"past the end of the flash", inSession({}), {Chunk("FFFFC0", '0'), {kOk, Status("20")}}},
        {"same data twice",
         inSession({Chunk("000000", '5')}),
         {Chunk("000000", '5'), {kOk, Status("00")}}},
        {"bits that cannot be set",
         inSession({Chunk("000000", '0')}),
         {Chunk("000000", 'F'), {kOk, Status("04")}}},
        {"blank check before an erase", {kWriteOn}, {kBlank, {Status("01"), kOk}}},
        {"blank check after programming",
         inSession({Chunk("000000", '0')}),
         {kBlank, {Status("01"), kOk}}},
    };
    for (const Case& c : cases) {
        SimOptions options;
        FlashModel flash;
        // Flash and radio are new for each case, so a mode or erase from one row cannot make the
        // next one pass.
        RadioSimulator radio(options, flash);
        for (const auto& frame : c.before) radio.OnFrame(frame);
        RunSteps(c.name, radio, {c.step});
    }
}

// A run the reader marked overlong takes its own entry point. It gets a single CMDER and counts as
// one received frame, like a bad frame of normal length.
TEST(RadioSimulator, OverlongRunIsRefusedAndCounted) {
    SimOptions options;
    FlashModel flash;
    RadioSimulator radio(options, flash);
    const Reaction reaction = radio.OnOverlongFrame(std::string(kMaxFrameLength, 'A'));
    ASSERT_EQ(reaction.replies.size(), 1u);
    EXPECT_EQ(reaction.replies[0].text, kErr);
    EXPECT_EQ(radio.Stats().framesReceived, 1u);
}

TEST(RadioSimulator, MisbehavesOnRequest) {
    struct Case {
        std::vector<std::string> args;
        // All steps of a case go to one radio, since many options depend on how often a command
        // has been seen.
        std::vector<Step> steps;
    };
    // Three neighbouring chunks with different data, so sending w2 again is a resend and sending
    // w3 is a new chunk.
    const std::string w1 = Chunk("000000", '1'), w2 = Chunk("000080", '2'),
                      w3 = Chunk("000100", '3');
    // The normal way into a session, reused by the cases whose option only touches a later frame.
    const Step on{kWriteOn, {kOk, Status("00")}};
    const Step erase{kErase, {kOk, Status("00")}};
    // The correct sum for the default version answer, 0x41. Its complement has the low byte 0xBE
    // and differs in every bit, so a corrupted answer cannot match by chance.
    const unsigned versionSum = test::FrameXor("#CVRDQ\t3.00.03\t");
    // An injected status from "2:04" is sticky: it shows on chunk 2, on the status read and on
    // chunk 3, until the next erase clears it. A refusal takes the place of the command's effect,
    // so after a refused erase the following chunk is refused too. Dropping withholds the whole
    // answer, and corrupting spoils the checksum of the version or model answer but leaves OK and
    // status frames as they are. "--busy 1:2" means one busy read, beginning with the second.
    const std::vector<Case> cases = {
        {{"--version-text", " 3.00.05 ", "--model", "PX-9"},
         {{kVersionRequest, {kOk, MakeFrame("CVRDQ", {" 3.00.05 "}), kOk}},
          {kModelRequest, {MakeFrame("CMDND", {"PX-9"}), kOk}}}},
        {{"--busy", "2"},
         {{kStatusRead, {Status("01"), kOk}},
          {kStatusRead, {Status("01"), kOk}},
          {kStatusRead, {Status("00"), kOk}}}},
        {{"--busy", "1:2"},
         {{kStatusRead, {Status("00"), kOk}},
          {kStatusRead, {Status("01"), kOk}},
          {kStatusRead, {Status("00"), kOk}}}},
        {{"--status-after-id", "10"}, {{kIdConfirm, {kModel, kOk, Status("10"), Status("10")}}}},
        {{"--id-code", "QZC51M"},
         {{kIdConfirm, {kModel, kOk, Status("00"), Status("00")}},
          {MakeFrame("CFLID", {"QZC52M"}), {kModel, kOk, Status("10"), Status("10")}}}},
        {{"--status-after-chunk", "2:04"},
         {on,
          erase,
          {w1, {kOk, Status("00")}},
          {w2, {kOk, Status("04")}},
          {kStatusRead, {Status("04"), kOk}},
          {w3, {kOk, Status("04")}},
          erase,
          {kStatusRead, {Status("00"), kOk}}}},
        {{"--status-on", "CFLER:1=02"}, {on, {kErase, {kOk, Status("02")}}, erase}},
        {{"--cmder", "CFLER"}, {on, {kErase, {kErr}}, {w1, {kErr}}}},  // nothing was erased
        {{"--cmdun", "CMDNR:2"},
         {{kModelRequest, {kModel, kOk}}, {kModelRequest, {kUn}}, {kModelRequest, {kModel, kOk}}}},
        {{"--cmder", "CFLWR:2:always"},
         {on,
          erase,
          {w1, {kOk, Status("00")}},
          {w2, {kErr}},
          {w2, {kErr}},
          {w3, {kOk, Status("00")}}}},
        {{"--drop", "CFLWR:2"},
         {on,
          erase,
          {w1, {kOk, Status("00")}},
          {w2, {}, {kOk, Status("00")}},
          {w2, {kOk, Status("00")}}}},
        {{"--drop", "CFLWR:1:always"},
         {on,
          erase,
          {w1, {}, {kOk, Status("00")}},
          {w1, {}, {kOk, Status("00")}},
          {w2, {kOk, Status("00")}}}},
        {{"--drop", "CVRRQ"},
         {{kVersionRequest, {}, {kOk, kVersion, kOk}},
          {kVersionRequest, {}, {kOk, kVersion, kOk}}}},
        {{"--corrupt", "CVRRQ:1"},
         {{kVersionRequest, {kOk, MakeFrameWithChecksum("CVRDQ", {"3.00.03"}, ~versionSum), kOk}},
          {kVersionRequest, {kOk, kVersion, kOk}}}},
        {{"--corrupt", "CFLID"},
         {{kIdConfirm,
           {MakeFrameWithChecksum("CMDND", {"TRB-42K"}, ~test::FrameXor("#CMDND\tTRB-42K\t")), kOk,
            Status("00"), Status("00")}}}},
        {{"--corrupt", "CMDSY"}, {{"#CMDSY\r\n", {kOk}}}},  // nothing checksummed to spoil
        {{"--hangup-at-chunk", "2"}, {on, erase, {w1, {kOk, Status("00")}}, {w2, {}, {}, true}}},
        {{"--hangup", "CVRRQ"}, {{kVersionRequest, {}, {}, true}}},
    };
    for (const Case& c : cases) {
        // Kept in a named variable that outlives the radio built from it.
        const SimOptions options = Options(c.args);
        FlashModel flash;
        RadioSimulator radio(options, flash);
        RunSteps(Join(c.args), radio, c.steps);
    }
}

// Erased with no finish since (an update cut short), the radio answers its
// version request as asked; a finish, 02 or 03, makes it whole again.
TEST(RadioSimulator, HalfWrittenRadioAnswersItsVersionAsAsked) {
    const Step on{kWriteOn, {kOk, Status("00")}};
    const Step erase{kErase, {kOk, Status("00")}};
    struct Case {
        std::string kind;
        // The kinds differ in what stands between the two OKs: "no-reply" sends both with no
        // version frame, "silent" sends not even those, and the others send a well-formed CVRDQ
        // with odd text.
        std::vector<std::string> answer;  // to the version request once erased
    };
    const std::vector<Case> cases = {
        {"version", {kOk, kVersion, kOk}},
        {"silent", {}},
        {"no-reply", {kOk, kOk}},
        {"empty", {kOk, MakeFrame("CVRDQ", {""}), kOk}},
        {"dashes", {kOk, MakeFrame("CVRDQ", {"------"}), kOk}},
        {"garbage", {kOk, MakeFrame("CVRDQ", {kGarbageVersion}), kOk}},
        {"loader", {kOk, MakeFrame("CVRDQ", {"BOOT LOADER"}), kOk}},
    };
    for (const Case& c : cases) {
        const SimOptions options = Options({"--half-written-version", c.kind});
        // Both ways of finishing run against the same options, each with a new flash and radio, so
        // the second run starts as a whole radio again.
        for (const std::string finish : {"02", "03"}) {
            FlashModel flash;
            RadioSimulator radio(options, flash);
            EXPECT_FALSE(radio.HalfWritten());
            // The version is asked four times: at the start, in write mode, after the erase and
            // after the finish. Only the third may get the special answer.
            RunSteps(c.kind + " " + finish, radio,
                     {{kVersionRequest, {kOk, kVersion, kOk}},
                      on,
                      {kVersionRequest, {kOk, kVersion, kOk}},  // write mode alone is no harm
                      erase,
                      {kVersionRequest, c.answer},
                      {MakeFrame("CFLMC", {finish}), {kOk}},
                      {kVersionRequest, {kOk, kVersion, kOk}}});
            EXPECT_FALSE(radio.HalfWritten());
        }
    }
}

// The delays add up: the first version request gets 100 + 250 = 350 ms. The second no longer
// matches occurrence 1 and falls back to the general 100 ms, as does any other command.
TEST(RadioSimulator, DelaysEveryAnswerOrAChosenOne) {
    const SimOptions options = Options({"--delay", "100", "--delay-on", "CVRRQ:1=250"});
    FlashModel flash;
    RadioSimulator radio(options, flash);
    EXPECT_EQ(radio.OnFrame(kVersionRequest).delay, 350ms);
    EXPECT_EQ(radio.OnFrame(kVersionRequest).delay, 100ms);
    EXPECT_EQ(radio.OnFrame("#CMDSY\r\n").delay, 100ms);
}

// ---- flash file ----

TEST(FlashModel, WritesTheProgrammedRangeOrReportsWhyNot) {
    test::TempDir dir;
    FlashModel flash;
    std::string error;
    const std::string empty = dir.path() + "/empty.bin";
    // Asking for the range alone when nothing has been programmed counts as success and leaves an
    // empty file.
    ASSERT_TRUE(flash.WriteTo(empty, true, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    const std::uint8_t a[] = {0x12, 0x34}, b[] = {0x56};
    // The model itself accepts programming without write mode or an erase; those rules are
    // enforced by RadioSimulator.
    EXPECT_EQ(flash.Program(0x10, a), FlashModel::ProgramResult::Ok);
    EXPECT_EQ(flash.Program(0x14, b), FlashModel::ProgramResult::Ok);
    const std::string range = dir.path() + "/range.bin";
    ASSERT_TRUE(flash.WriteTo(range, true, error)) << error;
    std::FILE* file = std::fopen(range.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Larger than the five bytes expected, so extra output would show up in count instead of being
    // cut off.
    unsigned char bytes[8] = {};
    const std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // The range runs from 0x10 to 0x14 inclusive. Addresses 0x12 and 0x13 were never programmed
    // and come out as 0xFF, so offsets in the file still match addresses in the flash.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + count),
              (std::vector<unsigned char>{0x12, 0x34, 0xFF, 0xFF, 0x56}));

    // Missing directories are not created. The error has to name the path, so that the user can
    // tell which file could not be written.
    EXPECT_FALSE(flash.WriteTo(dir.path() + "/no/such/dir/f.bin", false, error));
    EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

// A radio's state outlives a run: the flash as programmed and whether it was
// left erased with no finish. A missing file is a new radio; a file that is
// not a state file is refused and changes nothing.
TEST(RadioState, OutlivesARunAndRefusesWhatIsNoStateFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/radio.state";
    std::string error;
    FlashModel fresh;
    // Starts as true, the opposite of the default, so a load that reset the state would be
    // noticed.
    RadioState state{true};
    ASSERT_TRUE(LoadState(path, fresh, state, error)) << error;
    EXPECT_TRUE(state.halfWritten) << "a missing file changes nothing";

    // Both rounds save to the same path, so the second save also has to replace the file left by
    // the first.
    for (const bool halfWritten : {false, true}) {
        FlashModel flash;
        const std::uint8_t a[] = {0x12, 0x34}, b[] = {0x00};
        if (halfWritten) {
            flash.Program(0x000100, a);
            // Together with the bytes at 0x000100 this stretches the programmed range to the
            // highest address, where an inclusive end is easily got wrong by one.
            flash.Program(0xFFFFFF, b);  // the flash's last byte
        }
        ASSERT_TRUE(SaveState(path, flash, {halfWritten}, error)) << error;
        FlashModel loaded;
        // Byte 0x40 is 0xFF in the saved flash, so a load that merged instead of replacing would
        // fail the comparison below.
        loaded.Program(0x40, b);  // what the load replaces
        // Begins with the opposite value, so the check cannot pass unless the load really sets it.
        RadioState read{!halfWritten};
        ASSERT_TRUE(LoadState(path, loaded, read, error)) << error;
        EXPECT_EQ(read.halfWritten, halfWritten);
        EXPECT_TRUE(std::equal(flash.Contents().begin(), flash.Contents().end(),
                               loaded.Contents().begin()));
        // Only the half-written round programs anything, so a range must be present in that round
        // and absent in the other.
        EXPECT_EQ(loaded.ProgrammedRange().has_value(), halfWritten);
    }

    // Each text pairs with a fragment of the expected error. Because ranges are inclusive, 000010
    // to 00000F runs backwards, and 000000 to 000003 needs four data bytes where "AB" supplies
    // two. With "none" no data may follow, so a single X is already too much.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "no header"},
        {"pellion-radio-sim state 1\nhalf-written 2\nprogrammed none\n", "half-written"},
        {"pellion-radio-sim state 1\nhalf-written 1\nprogrammed 000010 00000F\n", "range"},
        {"pellion-radio-sim state 1\nhalf-written 1\nprogrammed 000000 000003\nAB", "2 bytes"},
        {"pellion-radio-sim state 1\nhalf-written 1\nprogrammed none\nX", "1 bytes"},
    };
    for (const auto& [text, why] : bad) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before LoadState opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        FlashModel flash;
        RadioState read{};
        // Cleared so that the message checked below comes from this load and not from the previous
        // text.
        error.clear();
        EXPECT_FALSE(LoadState(path, flash, read, error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_FALSE(flash.ProgrammedRange()) << text;
    }
}

// What may stand under the link's name when a simulated radio starts: the
// link of one that was killed is taken over, whether its device is gone or
// is the very pseudo-terminal this one was given (numbers come back at once);
// anything else keeps the name for its owner.
TEST(PortLink, TakesOverOnlyALinkThatIsNoLongerAnyonesPort) {
    namespace fs = std::filesystem;
    const std::string name = "TRB-42K Simulated Radio (COM200)";
    struct Case {
        const char* what;
        // Receives the case's directory and the full path at which the link will be wanted, and
        // puts there whatever an earlier owner might have left.
        std::function<void(const fs::path& dir, const fs::path& link)> plant;
        bool created;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, true},
        {"a link to a device that is gone",
         [](const fs::path& dir, const fs::path& link) {
             // The target is never created. A symlink can be made without one, which gives the
             // dangling link a killed radio leaves when its device disappears.
             fs::create_symlink(dir / "pts-gone", link);
         },
         true},
        {"a link to the device this one was given",
         [](const fs::path& dir, const fs::path& link) { fs::create_symlink(dir / "ours", link); },
         true},
        {"a link to another live device",
         [](const fs::path& dir, const fs::path& link) {
             // This target does exist and is not the one passed to Create, so the name counts as
             // taken.
             fs::create_symlink(dir / "theirs", link);
         },
         false},
        {"a file", [](const fs::path&, const fs::path& link) { std::ofstream(link) << "x"; },
         false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path root = dir.path();
        // Plain files play the part of the two devices: "ours" is the one given to the new radio,
        // "theirs" belongs to another that is still running.
        std::ofstream(root / "ours") << "";
        std::ofstream(root / "theirs") << "";
        // Has to come before plant, which places its entry inside this directory.
        fs::create_directory(root / "ports");
        c.plant(root, root / "ports" / name);
        std::string error;
        const auto link =
            PortLink::Create((root / "ports").string(), name, (root / "ours").string(), error);
        EXPECT_EQ(link.has_value(), c.created) << c.what << ": " << error;
        if (c.created) {
            // Checks the target and not just that a link exists: after a takeover it must lead to
            // the new device, not to the one that is gone.
            EXPECT_EQ(fs::read_symlink(root / "ports" / name), root / "ours") << c.what;
        } else {
            EXPECT_NE(error.find("port name in use"), std::string::npos) << c.what << ": " << error;
        }
    }
}

}  // namespace
}  // namespace pellion::sim
