// The write procedure against a scripted dialog: the command sequence of each
// ModeFlags variant, the chunk walk over a hand-made store, the status checks,
// the finish and the stores it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "image/image_store.h"
#include "log/message_box.h"
#include "procedures/firmware_write.h"
#include "procedures/flash_status.h"
#include "scripted_host.h"
#include "support/log_capture.h"
#include "support/scoped_config_block.h"
#include "wire/messages.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

// A store built by hand: key, blocks with their scrambled data, end marker.
class TestStore {
  public:
    // The 0xFF fill stays wherever AddBlock writes nothing, so the bytes after the last block
    // serve as the end marker. The key follows i * 37 + 11 cut to eight bits: byte 0 is 11, and a
    // sum of 270 becomes 14. Neighbouring key bytes differ, so data unscrambled with the wrong one
    // shows up in the chunk frames.
    TestStore() : bytes_(kImageStoreSize, 0xFF) {
        for (std::size_t i = 0; i < kScrambleKeySize; ++i) bytes_[i] = (i * 37 + 11) & 0xFF;
    }

    // A block whose data byte j is (seed + j) & 0xFF.
    void AddBlock(std::uint32_t start, std::uint32_t end, std::uint32_t byteCount,
                  std::uint8_t seed = 0) {
        BlockHeader h{};
        std::fill(std::begin(h.AddressText), std::end(h.AddressText), 0xB0);
        // The three numbers go into the header as given, without a check that they agree. Tests
        // rely on this to build odd blocks, such as 0x80 data bytes for the 0x40 addresses from
        // 0x2000 to 0x2040.
        h.StartAddress = start;
        h.EndAddress = end;
        h.ByteCount = byteCount;
        // A failed ASSERT_TRUE returns from this method only, leaving offset_ and total_ as they
        // were; the macro also needs the method to return void.
        ASSERT_TRUE(StoreBlockHeader(span(), offset_, h));
        // Data is stored XORed with the key at the front of the store, and the key index starts
        // again at 0 for each block. With seed 0x10, byte 0 is stored as 0x10 ^ 0x0B = 0x1B.
        for (std::uint32_t j = 0; j < byteCount; ++j) {
            bytes_[offset_ + kBlockHeaderSize + j] =
                static_cast<std::uint8_t>((seed + j) & 0xFF) ^ bytes_[j % kScrambleKeySize];
        }
        // The next header follows this block's data without a gap.
        offset_ += kBlockHeaderSize + byteCount;
        total_ += byteCount;
        // Rewritten after each block, so the store is complete after any number of AddBlock calls.
        // A store without blocks keeps the 0xFF fill here.
        std::memcpy(&bytes_[kTotalByteCountOffset], &total_, sizeof total_);
    }

    // The span points into bytes_, which gets its full size in the constructor and is only
    // overwritten by AddBlock. It must not outlive the store.
    ImageStoreSpan span() { return ImageStoreSpan(bytes_.data(), kImageStoreSize); }
    // Writable access, for a test that spoils a store after building it.
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t offset_ = kFirstHeaderOffset;
    std::uint32_t total_ = 0;
};

// Builds the whole frame expected for one 128-byte chunk: the address as six hex digits, the
// length 80 (hex for 128), the data as 256 hex digits and the closing field. The data is the plain
// seed pattern, so a match also proves that the procedure removed the scrambling. The length is 17
// + 256 + 5 = 278 characters.
std::string ChunkFrame(std::uint32_t address, std::uint8_t seed) {
    char head[32];
    std::snprintf(head, sizeof head, "#CFLWR\t%06X\t80\t", address);
    std::string frame = head;
    for (int i = 0; i < 128; ++i) {
        // Two digits and the terminator; the mask on the value keeps it to two digits when seed +
        // i passes 255.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", (seed + i) & 0xFF);
        frame += digits;
    }
    return frame + "\t00\r\n";
}

// "command|expected|progress|timeout" for compact tables.
std::vector<std::string> Described(const test::ScriptedHost& host) {
    std::vector<std::string> out;
    for (const auto& s : host.sent) {
        // A chunk command is cut to 13 characters, the seven of "#CFLWR" with its tab and the six
        // address digits. The tables can then name a chunk without its data, which
        // WalksBlocksWithSkipsBoundsAndShortBlocks compares in full.
        const std::string command =
            s.command.rfind("#CFLWR", 0) == 0 ? s.command.substr(0, 13) : s.command;
        out.push_back(command + "|" + s.expected + "|" + std::to_string(s.progress) + "|" +
                      std::to_string(s.timeout.count()));
    }
    return out;
}

class WriteProcedure : public testing::Test {
  protected:
    void SetUp() override {
        // The handler puts each box into a list instead of on the screen, so a test can check its
        // text and icon. It holds a pointer to the fixture.
        SetMessageBoxHandler([this](const std::string& text, BoxIcon icon, const std::string&) {
            boxes.emplace_back(text, icon);
        });
    }
    // Must run before the fixture goes away, or the handler would keep pointing at a destroyed
    // list.
    void TearDown() override { SetMessageBoxHandler({}); }
    // Copies exactly eight characters and no terminator, so the argument must have at least eight.
    void SetModeFlags(const char* flags) { std::copy_n(flags, 8, ConfigBlock.ModeFlags); }

    test::ScopedConfigBlock block;
    test::LogCapture log;
    test::ScriptedHost host;
    TestStore store;
    std::vector<std::pair<std::string, BoxIcon>> boxes;
};

// Pins the complete command list for five flag strings, with the expected answers, progress and
// time-out of each command. Against "1XX00000", the "1A7" string drops the opening "#CMDSY", a 1
// at index 4 adds a status read after each chunk, a 1 at index 6 shortens the write mode answer
// and its time-out, and a 1 at index 7 shortens the answers of the ID confirm and the erase.
TEST_F(WriteProcedure, CommandSequenceOfEachModeFlagsVariant) {
    struct Case {
        const char* modeFlags;
        std::vector<std::string> commands;
    };
    const std::string cpMode = "#CMDSY\r\n|#CMDOK|2|5000";
    const std::string model = "#CMDNR\tKALVESTRA\t00\r\n|#CMDND#CMDOK|4|5000";
    const std::string idLong = "#CFLID\tQZC51M\t00\r\n|#CMDND#CMDOK#CFLSD#CFLSD|6|5000";
    const std::string idShort = "#CFLID\tQZC51M\t00\r\n|#CMDND#CMDOK#CFLSD|4|5000";
    const std::string modeLong = "#CFLMC\t01\t00\r\n|#CMDOK#CFLSD|8|20000";
    const std::string modeShort = "#CFLMC\t01\t00\r\n|#CMDOK|8|5000";
    const std::string cp10 = "#CMDSY\r\n|#CMDOK|10|5000";
    const std::string clearLong = "#CFLER\t000000\t00\r\n|#CMDOK#CFLSD|12|10000";
    const std::string clearShort = "#CFLER\t000000\t00\r\n|#CMDOK|12|10000";
    // The expected answers are compared as text, so their order counts: the blank check and the
    // status read list "#CFLSD" first, the erase and the chunks "#CMDOK".
    const std::string blank = "#CFLCB\t000000\t00\r\n|#CFLSD#CMDOK|14|5000";
    const std::string status16 = "#CFLSR\t00\t00\r\n|#CFLSD#CMDOK|16|2000";
    // The steps before the chunks show fixed positions up to 16; chunk n then shows 20 + n, so two
    // chunks give 21 and 22, and the finish stays at 22.
    const std::string chunk0 = "#CFLWR\t000000|#CMDOK#CFLSD|21|8000";
    const std::string chunk1 = "#CFLWR\t000080|#CMDOK#CFLSD|22|8000";
    const std::string finish = "#CFLMC\t03\t00\r\n|#CMDOK|22|5000";
    const std::vector<Case> cases = {
        {"1XX00000",
         {cpMode, model, idLong, modeLong, cp10, cp10, clearLong, blank, status16, chunk0, chunk1,
          finish}},
        {"1A700000",
         {model, idLong, modeLong, cp10, cp10, clearLong, blank, status16, chunk0, chunk1, finish}},
        {"1XX01000",
         {cpMode, model, idLong, modeLong, cp10, cp10, clearLong, blank, status16, chunk0,
          "#CFLSR\t00\t00\r\n|#CFLSD#CMDOK|21|2000", chunk1,
          "#CFLSR\t00\t00\r\n|#CFLSD#CMDOK|22|2000", finish}},
        {"1XX00010",
         {cpMode, model, idLong, modeShort, cp10, cp10, clearLong, blank, status16, chunk0, chunk1,
          finish}},
        {"1XX00001",
         {cpMode, model, idShort, modeLong, cp10, cp10, clearShort, blank, status16, chunk0, chunk1,
          finish}},
    };
    for (const auto& c : cases) {
        SetModeFlags(c.modeFlags);
        // A new host and store for each case, so no commands or reports carry over from the
        // variant before.
        test::ScriptedHost run;
        TestStore image;
        // 0x100 bytes make two chunks of 128, at 0 and 0x80.
        image.AddBlock(0, 0x100, 0x100);
        WriteImageStore(run, image.span());
        EXPECT_EQ(Described(run), c.commands) << c.modeFlags;
        // The whole list is compared, so a second report would fail the case just as a missing one
        // would.
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, TaskKind>>{{1, TASK_WRITE}}))
            << c.modeFlags;
    }
}

TEST_F(WriteProcedure, PausesAcksAndProgressInOrder) {
    SetModeFlags("1XX00000");
    store.AddBlock(0, 0x100, 0x100);
    WriteImageStore(host, store.span());
    // Fixes what the command list alone can't show: the watch goes on before write mode is
    // requested and off after the finish, and the acknowledgement falls between the status read
    // and the first chunk. The range is 0x100 / 128 + 20 = 22.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               "range 22", "send #CMDSY", "send #CMDNR", "send #CFLID",
                               "pause 1000", "watch on", "send #CFLMC", "pause 1000", "send #CMDSY",
                               "send #CMDSY", "send #CFLER", "send #CFLCB", "send #CFLSR", "ack",
                               "send #CFLWR", "send #CFLWR", "send #CFLMC", "watch off"}));
    // The 10 appears twice for the two "#CMDSY" commands after write mode, and the 22 twice for
    // the last chunk and the finish.
    EXPECT_EQ(host.positions, (std::vector<int>{0, 2, 4, 6, 8, 10, 10, 12, 14, 16, 21, 22, 22}));
    const auto lines = log.lines();
    // The first chunk of a block is logged as Step8 and the one after it as Step10. The block line
    // gives its addresses in unpadded hex and its count in decimal.
    const std::vector<std::string> steps = {
        "ThreadWriteReq Start\n",
        "ThreadWriteReq Step0:CP mode set.\n",
        "ThreadWriteReq Step1:Model Request.\n",
        "ThreadWriteReq Step2:ID Confirm.\n",
        "ThreadWriteReq Step3:Write mode control.\n",
        "ThreadWriteReq Step4:CP mode set.\n",
        "ThreadWriteReq Step5:Flash ROM Clear.\n",
        "ThreadWriteReq Step6:Flash ROM Blank check.\n",
        "ThreadWriteReq Step7:Flash ROM Status read.\n",
        "--- Flash Write Block No.1  Address=0 -> 100. Count=256/.\n",
        "ThreadWriteReq Step8:Flash ROM Program. [000000]\n",
        "ThreadWriteReq Step10:Flash ROM Program. [000080]\n",
        "ThreadWriteReq Step Last:Flash ROM Write finish.\n",
        "ThreadWriteReq Finished.\n",
    };
    EXPECT_EQ(lines, steps);
}

TEST_F(WriteProcedure, WalksBlocksWithSkipsBoundsAndShortBlocks) {
    SetModeFlags("1A700000");
    // Addresses below this are skipped, which splits the first block: its chunk at 0x80 is left
    // out and the one at 0x100 is sent.
    FlashStartValue = 0x100;
    store.AddBlock(0x80, 0x180, 0x100, 0x10);          // 0x80 below the range: skipped
    store.AddBlock(0x2000, 0x2040, 0x80, 0x20);        // fewer than 128 bytes: no chunk
    store.AddBlock(0xFFFF80, 0x1000080, 0x100, 0x30);  // stops at the 16 MiB bound
    store.AddBlock(0x4000, 0x4080, 0x80, 0x40);
    WriteImageStore(host, store.span());

    std::vector<std::string> chunks;
    for (const auto& s : host.sent) {
        if (s.command.rfind("#CFLWR", 0) == 0) chunks.push_back(s.command);
    }
    // The data position moves on over a skipped chunk. The first frame sent holds the block's
    // bytes from 0x80 on, so its pattern starts at 0x10 + 0x80 = 0x90. The block at 0xFFFF80 gives
    // one frame only, as its next chunk would start at 0x1000000.
    EXPECT_EQ(chunks,
              (std::vector<std::string>{ChunkFrame(0x100, 0x10 + 0x80), ChunkFrame(0xFFFF80, 0x30),
                                        ChunkFrame(0x4000, 0x40)}));
    // Stops here on an empty list, since the next line reads its first element.
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].size(), kFlashProgramLength);
    // R = (0x100 + 0x80 + 0x100 + 0x80) / 128 + 20; chunks count 1 (skip), 2, 3, 4
    EXPECT_EQ(host.events.front(), "range 26");
    // The range counts the bytes of all four blocks, 768 / 128 + 20 = 26, including those never
    // sent. The last chunk therefore stands at 24 and the finish jumps to 26.
    const std::vector<int> tail(host.positions.end() - 5, host.positions.end());
    EXPECT_EQ(tail, (std::vector<int>{8, 22, 23, 24, 26}));  // skip shows its step number
    const auto lines = log.lines();
    for (const char* line : {"ThreadWriteReq Step8:Data Skip. [000080]\n",
                             "ThreadWriteReq Step10:Flash ROM Program. [000100]\n",
                             "--- Flash Write Block No.2  Address=2000 -> 2040. Count=128/.\n",
                             "--- Flash Write Block No.3  Address=ffff80 -> 1000080. Count=256/.\n",
                             "ThreadWriteReq Step8:Flash ROM Program. [FFFF80]\n",
                             "--- Flash Write Block No.4  Address=4000 -> 4080. Count=128/.\n",
                             "ThreadWriteReq Step8:Flash ROM Program. [004000]\n"}) {
        // Looks for single lines rather than the whole log; the chunk numbering shows that each
        // block starts again at Step8.
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(host.reports.back(), (std::pair<int, TaskKind>{1, TASK_WRITE}));
}

TEST_F(WriteProcedure, StatusAfterIdConfirm) {
    // Must differ from each status in the table, so that leaving the status alone can be told from
    // setting it.
    constexpr int kNoReply = -2;  // the ID confirm succeeds without any "#CFLSD"
    struct Case {
        const char* what;
        int before;  // the status the dialog holds when Start is pressed
        int reply;   // what the ID confirm's answers report
        bool stops;
        bool transceiverBox;
        std::string statusText;
        std::string errorLine;  // the bit report, "" for none
    };
    const std::string noStatus = kNoFlashStatusText;
    // Only the ID error bit stops the write with a box, alone or with others: 0x12 is 0x02 and
    // 0x10 together, and its log line names both. An erase error alone is logged and the write
    // goes on. With no status the write stops too, but with a status text and no box.
    const std::vector<Case> cases = {
        {"ID error", kNoFlashStatus, 0x10, true, true, "",
         "Flash Error detect : 10.  10*ID Error\n"},
        {"erase and ID error", kNoFlashStatus, 0x12, true, true, "",
         "Flash Error detect : 12.  02*Erase Error 10*ID Error\n"},
        {"erase error only is logged", kNoFlashStatus, 0x02, false, false, "",
         "Flash Error detect : 02.  02*Erase Error\n"},
        {"ready", kNoFlashStatus, 0, false, false, "", ""},
        {"no status at all", kNoFlashStatus, kNoReply, true, false, noStatus, ""},
        // A second Start: the last run's ready status must not stand in for
        // an answer this ID confirm never got.
        {"no status, a stale ready one held", 0, kNoReply, true, false, noStatus, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetModeFlags("1XX00000");
        test::LogCapture caseLog;
        test::ScriptedHost run;
        // Set before the run, to show that a status left from earlier doesn't count as this run's
        // answer.
        run.flashStatus = c.before;
        TestStore image;
        image.AddBlock(0, 0x80, 0x80);
        // The box list belongs to the fixture and would otherwise keep the boxes of the cases
        // before.
        boxes.clear();
        run.answer = [&](const test::SentCommand& s, test::ScriptedHost& h) {
            if (s.command.rfind("#CFLID", 0) == 0) {
                // For kNoReply the command still succeeds but the held status stays untouched,
                // which is what a missing "#CFLSD" looks like to the procedure.
                if (c.reply != kNoReply) h.flashStatus = c.reply;
            } else if (s.expected.find("#CFLSD") != std::string::npos) {
                // All other status answers say ready, so only the ID confirm can change the
                // outcome.
                h.flashStatus = 0;
            }
            return 1;
        };
        WriteImageStore(run, image.span());
        const auto commands = run.commands();
        // A stopped write ends with the ID confirm itself: write mode was not requested yet, so no
        // finish follows.
        EXPECT_EQ(commands.back() == "#CFLID\tQZC51M\t00\r\n", c.stops);
        EXPECT_EQ(run.reports.back().first, c.stops ? 0 : 1);
        if (c.transceiverBox) {
            EXPECT_EQ(boxes, (std::vector<std::pair<std::string, BoxIcon>>{
                                 {kUnsupportedTransceiverBox, BoxIcon::Error}}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(run.statusText, c.statusText);
        std::vector<std::string> reports;
        for (const auto& line : caseLog.lines()) {
            if (line.rfind("Flash Error detect", 0) == 0) reports.push_back(line);
        }
        EXPECT_EQ(reports, c.errorLine.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.errorLine});
        // The missing status must reach both the status line and the log, or neither.
        EXPECT_EQ(caseLog.contains(noStatus + "\n"), !c.statusText.empty());
        EXPECT_EQ(run.statusNote, "") << "the flash was not touched";
    }
}

TEST_F(WriteProcedure, FailuresAndTheFinish) {
    struct Case {
        std::string name;
        std::vector<std::string> failing;  // command prefixes whose every send fails
        int report;
        std::vector<std::string> lastCommands;  // the tail of what was sent
        int finishProgress;                     // -1 when no finish was sent
        bool failedNote = false;  // the erase went out: the radio must be written again
    };
    const std::string finish = "#CFLMC\t03\t00\r\n";
    const std::string fallback = "#CFLMC\t02\t00\r\n";
    // Once write mode has been requested, a failure is still followed by the finish, even if that
    // request itself failed. The fallback goes out only when the finish fails, and its answer is
    // enough for a good report. The prefix "#CFLMC\t0" covers write mode, finish and fallback at
    // once, so that case fails before any erase and leaves no note.
    const std::vector<Case> cases = {
        {"ModelRequestFails", {"#CMDNR"}, 0, {"#CMDSY\r\n", "#CMDNR\tKALVESTRA\t00\r\n"}, -1},
        {"WriteModeFails",
         {"#CFLMC\t01"},
         0,
         {"#CFLID\tQZC51M\t00\r\n", "#CFLMC\t01\t00\r\n", finish},
         -1},
        {"SecondChunkFails",
         {"#CFLWR\t000080"},
         0,
         {"#CFLWR\t000000", "#CFLWR\t000080", finish},
         -1,
         true},
        {"FinishFallbackAnswered", {finish}, 1, {finish, fallback}, 22},
        {"NoFinishAnswered", {"#CFLMC\t0"}, 0, {"#CFLMC\t01\t00\r\n", finish, fallback}, -1},
        {"BlankCheckStatusBusy", {}, 0, {}, -1, true},
        // Unanswered, the erase may still have reached the radio.
        {"EraseUnanswered", {"#CFLER"}, 0, {"#CFLER\t000000\t00\r\n", finish}, -1, true},
        {"WrittenButNeitherFinishAnswered",
         {finish, fallback},
         0,
         {"#CFLWR\t000080", finish, fallback},
         -1,
         true},
    };
    for (const auto& c : cases) {
        SetModeFlags("1XX00000");
        test::LogCapture caseLog;
        test::ScriptedHost run;
        TestStore image;
        image.AddBlock(0, 0x100, 0x100);
        // One entry is used for each command that expects "#CFLSD". The four zeros go to the ID
        // confirm, write mode, erase and blank check; the three ones keep each attempt of the
        // status read busy until it gives up.
        if (c.name == "BlankCheckStatusBusy") run.statuses = {0, 0, 0, 0, 1, 1, 1};
        run.answer = [&](const test::SentCommand& s, test::ScriptedHost& h) {
            for (const auto& prefix : c.failing) {
                // A failing command returns before the queue is touched, so it uses up no status.
                if (s.command.rfind(prefix, 0) == 0) return 0;
            }
            if (s.expected.find("#CFLSD") != std::string::npos) {
                h.flashStatus = 0;
                // Once the queue is empty the status stays at the 0 set just above.
                if (!h.statuses.empty()) {
                    h.flashStatus = h.statuses.front();
                    h.statuses.pop_front();
                }
            }
            return 1;
        };
        WriteImageStore(run, image.span());
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, TaskKind>>{{c.report, TASK_WRITE}}))
            << c.name;
        auto commands = run.commands();
        for (auto& command : commands) {
            // Without the cut, the table would have to hold the data of each chunk.
            if (command.rfind("#CFLWR", 0) == 0) command.resize(13);
        }
        if (!c.lastCommands.empty()) {
            // The assertion keeps the iterator below from reaching back past the first command.
            ASSERT_GE(commands.size(), c.lastCommands.size()) << c.name;
            const std::vector<std::string> tail(commands.end() - c.lastCommands.size(),
                                                commands.end());
            EXPECT_EQ(tail, c.lastCommands) << c.name;
        }
        for (const auto& s : run.sent) {
            // Picks out the finish and the fallback, as write mode shares their prefix. They carry
            // the position 22 only if all chunks were written; after an earlier failure they carry
            // -1.
            if (s.command.rfind("#CFLMC\t0", 0) == 0 && s.command != "#CFLMC\t01\t00\r\n") {
                // The write itself succeeded when only the finish went unanswered.
                const bool written = c.report == 1 || c.name == "WrittenButNeitherFinishAnswered";
                EXPECT_EQ(s.progress, written ? 22 : -1) << c.name;
            }
        }
        // The note depends on whether the erase was sent, not on whether it was answered. Failures
        // up to write mode leave the flash as it was and give no note.
        EXPECT_EQ(run.statusNote, c.failedNote ? kUpdateFailedNote : "") << c.name;
        EXPECT_EQ(caseLog.contains(std::string("ThreadWriteReq ") + kUpdateFailedNote + "\n"),
                  c.failedNote)
            << c.name;
    }
}

// The status each answer carries: an error status ends the write after the
// finish; busy passes where the Part lets it (the status read that follows
// decides); on the blank check 0x01 is the blank error.
TEST_F(WriteProcedure, StatusInTheAnswersOfWriteModeEraseBlankCheckAndChunks) {
    constexpr int kNoReply = -2;  // the command passes without a "#CFLSD"
    const std::string modeOn = "#CFLMC\t01\t00\r\n";
    const std::string erase = "#CFLER\t000000\t00\r\n";
    const std::string blank = "#CFLCB\t000000\t00\r\n";
    const std::string read = "#CFLSR\t00\t00\r\n";
    const std::string chunk0 = "#CFLWR\t000000";
    const std::string chunk1 = "#CFLWR\t000080";
    const std::string finish = "#CFLMC\t03\t00\r\n";
    struct Case {
        const char* what;
        const char* modeFlags;
        std::string command;  // prefix of the command whose answer carries `status`
        int status;
        int report;
        std::vector<std::string> tail;  // the last commands sent
        std::string statusText;         // "" when the status line is left alone
        std::string logLine = {};       // a line the log must hold, "" for none
        int readStatus = 0;             // what status reads after the first chunk report
    };
    // The bit texts start with a space, which stays inside the brackets: "The radio reported flash
    // error 02 ( 02*Erase Error) on the erase."
    auto error = [](const char* digits, const char* bits, const char* where) {
        return std::string("The radio reported flash error ") + digits + " (" + bits + ") " +
               where + ".";
    };
    const char* const eraseBits[] = {" 02*Erase Error", " 04*Program Error", " 20*Area Error",
                                     " 01*Blank Error 80*BUSY/Idol"};
    // Goes index by index with eraseBits and digits. 0x81 is 0x80 with 0x01: the low bit alone may
    // pass as busy, but the pair counts as an error.
    const int errors[] = {0x02, 0x04, 0x20, 0x81};
    const char* const digits[] = {"02", "04", "20", "81"};
    std::vector<Case> cases;
    // Gives twelve cases, four error statuses on each of three commands. In all of them the
    // command is the last one before the finish.
    for (int i = 0; i < 4; ++i) {
        cases.push_back({"erase",
                         "1XX00000",
                         erase,
                         errors[i],
                         0,
                         {erase, finish},
                         error(digits[i], eraseBits[i], "on the erase")});
        cases.push_back({"blank check",
                         "1XX00000",
                         blank,
                         errors[i],
                         0,
                         {blank, finish},
                         error(digits[i], eraseBits[i], "on the blank check")});
        cases.push_back({"chunk",
                         "1XX00000",
                         chunk0,
                         errors[i],
                         0,
                         {chunk0, finish},
                         error(digits[i], eraseBits[i], "at 000000")});
    }
    // The status 0x01 depends on the command that carries it: it ends the write on the blank check
    // and passes on write mode, erase and chunks. A missing status is made up for by one extra
    // read, except where the flags already ask for a read after each chunk; then that one read
    // serves for both.
    const std::vector<Case> more = {
        {"write mode",
         "1XX00000",
         modeOn,
         0x20,
         0,
         {modeOn, finish},
         error("20", " 20*Area Error", "on the write mode command")},
        {"blank error",
         "1XX00000",
         blank,
         0x01,
         0,
         {blank, finish},
         error("01", " 01*Blank Error", "on the blank check")},
        {"write mode busy",
         "1XX00000",
         modeOn,
         0x01,
         1,
         {chunk1, finish},
         "",
         "Flash is Busy on the write mode command.\n"},
        {"erase busy",
         "1XX00000",
         erase,
         0x01,
         1,
         {chunk1, finish},
         "",
         "Flash is Busy on the erase.\n"},
        {"chunk busy, accepted",
         "1XX00000",
         chunk0,
         0x01,
         1,
         {chunk0, chunk1, finish},
         "",
         "Flash is Busy at 000000.\n"},
        {"chunk busy, the status read decides",
         "1XX01000",
         chunk0,
         0x01,
         1,
         {chunk0, read, chunk1, read, finish},
         "",
         "Flash is Busy at 000000.\n"},
        // No status with the answer (spoilt on the line): read, and the
        // read decides.
        {"chunk without a status",
         "1XX00000",
         chunk0,
         kNoReply,
         1,
         {chunk0, read, chunk1, finish},
         "",
         "No flash status came at 000000: reading it.\n"},
        {"chunk without a status, the read reports an error",
         "1XX00000",
         chunk0,
         kNoReply,
         0,
         {chunk0, read, read, finish},
         "",
         "Flash Busy time over.\n",
         0x04},
        {"chunk without a status, the status read follows anyway",
         "1XX01000",
         chunk0,
         kNoReply,
         1,
         {chunk0, read, chunk1, read, finish},
         "",
         "No flash status came at 000000: the status read decides.\n"},
        {"erase without a status",
         "1XX00000",
         erase,
         kNoReply,
         1,
         {erase, read, blank, read, chunk0, chunk1, finish},
         "",
         "No flash status came on the erase: reading it.\n"},
        // Answered with "#CMDOK" alone by this sequence: nothing to judge.
        {"erase of the short sequence", "1XX00001", erase, kNoReply, 1, {chunk1, finish}, "", ""},
    };
    // All cases share one loop, so the generated ones and the hand-written ones meet the same
    // checks.
    cases.insert(cases.end(), more.begin(), more.end());

    for (const Case& c : cases) {
        // The status is shown in decimal here, so 0x81 appears as 129.
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.status));
        SetModeFlags(c.modeFlags);
        test::LogCapture caseLog;
        test::ScriptedHost run;
        TestStore image;
        image.AddBlock(0, 0x100, 0x100);
        // Tells the status read after a chunk from the one before the first chunk, which must stay
        // ready or the write would never reach the chunk under test.
        bool chunkSent = false;
        run.answer = [&](const test::SentCommand& s, test::ScriptedHost& h) {
            // Tested first, because the command under test usually expects "#CFLSD" as well and
            // would otherwise get the ready status of the last branch.
            if (s.command.rfind(c.command, 0) == 0) {
                if (c.status != kNoReply) h.flashStatus = c.status;
            } else if (s.command.rfind(read, 0) == 0 && chunkSent) {
                h.flashStatus = c.readStatus;
            } else if (s.expected.find("#CFLSD") != std::string::npos) {
                h.flashStatus = 0;
            }
            // Set after the branches, so it takes effect from the command that follows the first
            // chunk.
            chunkSent = chunkSent || s.command.rfind("#CFLWR", 0) == 0;
            return 1;
        };
        WriteImageStore(run, image.span());
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, TaskKind>>{{c.report, TASK_WRITE}}));
        auto commands = run.commands();
        for (auto& command : commands) {
            if (command.rfind("#CFLWR", 0) == 0) command.resize(13);
        }
        // Guards the subtraction in the next line when fewer commands were sent than the tail
        // holds.
        ASSERT_GE(commands.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(commands.end() - c.tail.size(), commands.end()), c.tail);
        EXPECT_EQ(run.statusText, c.statusText);
        if (!c.statusText.empty()) {
            EXPECT_TRUE(caseLog.contains(c.statusText + "\n"));
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(caseLog.contains(c.logLine)) << caseLog.Dump();
        }
        // One report of the answer's error bits, or two of the read's
        // (an error status uses up two of its three attempts).
        const int reports = (c.report == 0 && c.status > 0 ? 1 : 0) + (c.readStatus > 1 ? 2 : 0);
        EXPECT_EQ(caseLog.Count("Flash Error detect : "), reports);
        // A failure on write mode comes before the erase, so it is the one failing case without a
        // note.
        const bool erased = c.report == 0 && c.command != modeOn;
        // A chunk's error status names the chunk after what the user must do.
        const int chunkError = c.status > 1 ? c.status : c.readStatus;
        const std::string note = c.report == 0 && c.command == chunk0
                                     ? kUpdateFailedNote + (" " + ChunkErrorNote(1, 2, chunkError))
                                     : std::string(erased ? kUpdateFailedNote : "");
        EXPECT_EQ(run.statusNote, note);
    }
}

// A chunk the radio refused is named in the note, after what the user must
// do about it; the status line keeps the exchange's text.
TEST_F(WriteProcedure, RefusedChunkIsNamedInTheNote) {
    // The 0x200 bytes make four chunks. The one at 0 is skipped but counted, the one at 0x80 is
    // the second, and so the refused one at 0x100 is named as chunk 3 of 4.
    SetModeFlags("1XX00000");
    FlashStartValue = 0x80;  // the first chunk is skipped: it still counts
    store.AddBlock(0, 0x200, 0x200);
    host.answer = [](const test::SentCommand& s, test::ScriptedHost& h) {
        if (s.command.rfind("#CFLWR\t000100", 0) == 0) {
            // The refusal text is what separates this failure from silence; both return 0.
            h.refusal = "#CMDUN";
            return 0;
        }
        // Cleared on each other command, so the refusal belongs to this one chunk alone.
        h.refusal.clear();
        if (s.expected.find("#CFLSD") != std::string::npos) h.flashStatus = 0;
        return 1;
    };
    WriteImageStore(host, store.span());
    EXPECT_EQ(host.reports.back().first, 0);
    EXPECT_EQ(host.statusNote,
              std::string(kUpdateFailedNote) + " The radio refused chunk 3 of 4 (#CMDUN).");
    EXPECT_TRUE(SaysMustRewrite(host.statusNote));
    EXPECT_TRUE(log.contains("ThreadWriteReq The radio refused chunk 3 of 4 (#CMDUN).\n"));
    // The finish is sent even after a refused chunk, to take the radio out of the write.
    EXPECT_EQ(host.commands().back(), "#CFLMC\t03\t00\r\n");

    // Failed otherwise (no answer at all): no refusal to name.
    test::ScriptedHost silent;
    silent.answer = [](const test::SentCommand& s, test::ScriptedHost& h) {
        if (s.command.rfind("#CFLWR\t000100", 0) == 0) return 0;
        if (s.expected.find("#CFLSD") != std::string::npos) h.flashStatus = 0;
        return 1;
    };
    // Writes the same store with the same flags and start address, so only the missing refusal
    // text can explain the shorter note.
    WriteImageStore(silent, store.span());
    EXPECT_EQ(silent.statusNote, kUpdateFailedNote);
}

// Once the exchange has given up an answer it owed, the radio's refusal or
// error status may reach a later command than its own, whose checks never
// see it: the write's span is watched as a whole, a refused finish is not
// taken for an unanswered one, and the answers must be shown in step after
// the finish.
TEST_F(WriteProcedure, ObjectionsAnywhereInTheSpanFailTheWrite) {
    const std::string finish = "#CFLMC\t03\t00\r\n";
    const std::string fallback = "#CFLMC\t02\t00\r\n";
    const std::string read = "#CFLSR\t00\t00\r\n";
    // An objection sits on the host apart from the answer of the command being sent, so that
    // command itself can succeed while the write still has to fail.
    const RadioObjection refused{.refusal = "#CMDER"};
    // Refused and unanswered commands both fail; they differ in whether a refusal text is held.
    // That alone decides if the fallback follows the finish.
    enum Reply { kAnswered, kRefused, kUnanswered };  // that command's own answer
    struct Case {
        const char* what;
        std::string command;  // the prefix of the command during which it happens
        std::optional<RadioObjection> objection;  // credited to another command
        Reply reply = kAnswered;
        int readStatus = 0;  // what that command's status read says first
        bool inStep = true;  // what AnswersInStep says
        int report = 0;
        std::vector<std::string> tail = {};  // the last commands sent
        std::string note = {};               // after kUpdateFailedNote; "" for none
        bool statusIsNote = true;            // the status line says the note
    };
    // The note names the latest place the objection can belong to, hence "at or before": the chunk
    // being sent, the finish, or the time before the first chunk. A failed write ends with the
    // finish and no fallback. Only the finish that got no answer at all is followed by the
    // fallback and still reports success.
    const std::vector<Case> cases = {
        {"a refusal credited to a later chunk",
         "#CFLWR\t000080",
         refused,
         kAnswered,
         0,
         true,
         0,
         {"#CFLWR\t000080", finish},
         "The radio refused a command at or before chunk 2 of 3 (#CMDER)."},
        {"an error status credited to a later chunk",
         "#CFLWR\t000000",
         RadioObjection{.refusal = {}, .status = 0x04},
         kAnswered,
         0,
         true,
         0,
         {"#CFLWR\t000000", finish},
         "The radio reported flash error 04 at or before chunk 1 of 3."},
        // The status read passes on its second request (the read's own
        // rule), but the error it reported first still fails the write.
        {"an error status the status read went past",
         read,
         std::nullopt,
         kAnswered,
         0x04,
         true,
         0,
         {read, read, finish},
         "The radio reported flash error 04 before the first chunk."},
        {"a refusal that came during the finish",
         finish,
         refused,
         kAnswered,
         0,
         true,
         0,
         {"#CFLWR\t000100", finish},
         "The radio refused a command at or before the finish (#CMDER)."},
        // Answered, if by a refusal: the fallback is for a finish that got no
        // answer, and its acknowledgement could be the finish's own.
        {"a refused finish",
         finish,
         std::nullopt,
         kRefused,
         0,
         true,
         0,
         {"#CFLWR\t000100", finish},
         "The radio refused a command at or before the finish (#CMDER)."},
        {"an answer after the finish",
         "",
         std::nullopt,
         kAnswered,
         0,
         false,
         0,
         {"#CFLWR\t000100", finish},
         kOutOfStepNote},
        {"in step after the finish",
         "",
         std::nullopt,
         kAnswered,
         0,
         true,
         1,
         {"#CFLWR\t000100", finish}},
        // Not answered at all: the fallback as before.
        {"an unanswered finish", finish, std::nullopt, kUnanswered, 0, true, 1, {finish, fallback}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetModeFlags("1XX00000");
        test::LogCapture caseLog;
        test::ScriptedHost run;
        // What the host will say when the procedure asks, after the finish, whether the answers
        // are in step.
        run.inStep = c.inStep;
        TestStore image;
        // 0x180 bytes make three chunks, the last at 0x100.
        image.AddBlock(0, 0x180, 0x180);
        bool readOnce = false;
        run.answer = [&](const test::SentCommand& s, test::ScriptedHost& h) {
            // A prefix of no characters would match each command, so the test for an empty one
            // keeps such a case from acting anywhere.
            const bool here = !c.command.empty() && s.command.rfind(c.command, 0) == 0;
            if (s.expected.find("#CFLSD") != std::string::npos) h.flashStatus = 0;
            // The error replaces the ready status from the line above for the first matching read
            // only. The second read gets 0 and passes, yet the write must still fail.
            if (here && c.readStatus != 0 && !readOnce) {
                readOnce = true;
                h.flashStatus = c.readStatus;
            }
            // The first objection is kept; a later matching command doesn't replace it.
            if (here && c.objection && !h.objection) h.objection = c.objection;
            // Set anew for each command, so a refusal never stays behind for the next one.
            h.refusal = here && c.reply == kRefused ? "#CMDER" : "";
            return here && c.reply != kAnswered ? 0 : 1;
        };
        WriteImageStore(run, image.span());
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, TaskKind>>{{c.report, TASK_WRITE}}));
        auto commands = run.commands();
        for (auto& command : commands) {
            if (command.rfind("#CFLWR", 0) == 0) command.resize(13);
        }
        ASSERT_GE(commands.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(commands.end() - c.tail.size(), commands.end()), c.tail);
        // A good write leaves no note. A failed one must show the same reason in the note, the
        // status line and the log; only the note puts the rewrite advice before it.
        if (c.report == 1) {
            EXPECT_EQ(run.statusNote, "");
        } else {
            EXPECT_EQ(run.statusNote, kUpdateFailedNote + (" " + c.note));
            EXPECT_EQ(run.statusText, c.note);
            EXPECT_TRUE(caseLog.contains("ThreadWriteReq " + c.note + "\n")) << caseLog.Dump();
        }
        // The watch must end in each case, whether the write failed early, at the finish or not at
        // all.
        EXPECT_EQ(run.events.back(), "watch off");
        // The proof of step is asked for only of a write that succeeded so
        // far, with the finish's time-out.
        const bool asked = c.report == 1 || !c.inStep;
        EXPECT_EQ(run.inStepWaits, asked ? std::vector<std::chrono::milliseconds>{5000ms}
                                         : std::vector<std::chrono::milliseconds>{});
    }
}

// Checks that a bad store is found before the first command, so the radio is never touched. Each
// refusal still gives exactly one report, with result 0.
TEST_F(WriteProcedure, StoresThatCannotBeWrittenAreRefusedBeforeAnyCommand) {
    struct Case {
        std::string name;
        std::function<void(TestStore&)> build;
        std::string statusPrefix;
    };
    const std::vector<Case> cases = {
        {"Empty", [](TestStore&) {}, "No firmware image to write."},
        {"DataPastStore",
         [](TestStore& s) {
             s.AddBlock(0, 0x100, 0x100);
             BlockHeader h{};
             // Copied out and stored back, so that only the byte count of an otherwise valid block
             // changes. The total in the store stays at 0x100 while the header now claims
             // 0x300000.
             std::memcpy(&h, &s.bytes()[kFirstHeaderOffset], sizeof h);
             h.ByteCount = 0x300000;
             StoreBlockHeader(s.span(), kFirstHeaderOffset, h);
         },
         "Cannot write the firmware image: "},
        {"EndBeforeStart", [](TestStore& s) { s.AddBlock(0x1000, 0x800, 0x100); },
         "Cannot write the firmware image: "},
    };
    for (const auto& c : cases) {
        test::ScriptedHost run;
        TestStore image;
        c.build(image);
        WriteImageStore(run, image.span());
        EXPECT_TRUE(run.sent.empty()) << c.name;
        // Only the start of the text is fixed; the detail after it is left open and printed if the
        // check fails.
        EXPECT_EQ(run.statusText.rfind(c.statusPrefix, 0), 0u) << c.name << ": " << run.statusText;
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, TaskKind>>{{0, TASK_WRITE}})) << c.name;
        // This log is the fixture's and collects the lines of all cases, so the line is looked up
        // by this case's own status text.
        EXPECT_TRUE(log.contains("ThreadWriteReq " + run.statusText + "\n")) << c.name;
    }
}

}  // namespace
}  // namespace pellion
