// The readers of the radio's responses, the slot set and the event pair.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "protocol/expected_set.h"
#include "protocol/manual_reset_events.h"
#include "protocol/model_reply.h"
#include "protocol/reply_parsers.h"
#include "support/log_capture.h"
#include "support/scoped_config_block.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

TEST(TrimBlanks, CutsControlBytesAndBlanksAtBothEndsOnly) {
    struct Case {
        std::string in, out;
    };
    // Where plain char is signed, 0x80 and 0xFF are negative, so a signed comparison with the
    // space would cut them as blanks; the last two rows catch that. The 0x01 row shows that
    // control bytes other than tab, CR and LF go too.
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {" 03.01.00 ", "03.01.00"},
        {"\t\r\n3.00.05\x01", "3.00.05"},
        {"a b", "a b"},
        {"\x80x ", "\x80x"},  // bytes of 0x80 and above are not blanks
        {" \xff", "\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.in), c.out) << "input [" << c.in << "]";
    }
}

TEST(ParseVersionReply, ThreePiecesGiveTheTrimmedVersionAndItsLabel) {
    struct Case {
        std::string frame, version, label;
    };
    // Two kinds of poor reply are told apart. A frame without exactly three pieces, or with too
    // long a middle piece, gives ------ and the starred label. A well-formed frame whose text is
    // empty or begins with byte 0x85 keeps its trimmed text and gets the question marks. Length
    // counts the blanks: one blank and 14 characters make 15 and pass, two blanks make 16 and
    // fail, though both would trim to the same 14.
    const std::vector<Case> cases = {
        {"#CVRDQ\t 03.01.00 \t00\r\n", "03.01.00", "Current Version : 03.01.00"},
        {"#CVRDQ\t3.00.05\t4A\r\n", "3.00.05", "Current Version : 3.00.05"},
        {"#CVRDQ\t\t00\r\n", "", "Current Version : ????????"},
        {"#CVRDQ\t\x85"
         "1.00\t00\r\n",
         "\x85"
         "1.00",
         "Current Version : ????????"},
        // the responder's own reply has five pieces
        {"#CVRDQ\t01\t00\t01\t00\r\n", "------", "Current Version : **.**.**"},
        {"#CVRDQ\t3.00.05\r\n", "------", "Current Version : **.**.**"},
        // 15 characters fit the member, 16 do not (counted before trimming)
        {"#CVRDQ\t 3.00.05-abcdef\t00\r\n", "3.00.05-abcdef", "Current Version : 3.00.05-abcdef"},
        {"#CVRDQ\t  3.00.05-abcdef\t00\r\n", "------", "Current Version : **.**.**"},
        {"#CVRDQ\t" + std::string(60, '9') + "\t00\r\n", "------", "Current Version : **.**.**"},
    };
    for (const auto& c : cases) {
        const auto reply = ParseVersionReply(c.frame);
        EXPECT_EQ(reply.currentVersionText, c.version) << "frame [" << c.frame << "]";
        EXPECT_EQ(reply.label, c.label) << "frame [" << c.frame << "]";
    }
}

TEST(FlashStatusValue, TwoDigitsByTheHexDigitRule) {
    struct Case {
        std::string frame;
        int status;
    };
    // The status is read by position, from the eighth and ninth characters. A letter counts as its
    // low three bits plus 9, in either case: F is 0x46, so 6 + 9 = 15, and 1F gives 16 + 15 = 31.
    const std::vector<Case> cases = {
        {"#CFLSD\t00\t7D\r\n", 0},    {"#CFLSD\t01\t00\r\n", 1},   {"#CFLSD\t0a\t00\r\n", 10},
        {"#CFLSD\t1F\t00\r\n", 31},   {"#CFLSD\tFF\t00\r\n", 255}, {"#CFLSD\t12\t00\r\n", 0x12},
        {"#CFLSD\tZZ\t00\r\n", 0xBB},  // unchecked: (0x5A & 7) + 9 = 11
        {"#CFLSD\r\n", 0xA0},          // LF (10), then the missing ninth character (0)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlashStatusValue(c.frame), c.status) << "frame [" << c.frame << "]";
    }
}

TEST(ParseModelReply, StoresTheNameAndFillsAnUnsetModelCode) {
    struct Case {
        const char* modelCode;  // before the reply
        std::string frame;
        std::string name;  // ReportedModelName afterwards
        std::string codeAfter;
        std::vector<std::string> log;
    };
    const std::string name39(39, 'N');
    // One character more than ModelCode takes; substr(1) below cuts it to the 21 that just fit.
    const std::string name22(22, 'M');
    // ModelCode is replaced in the rows where it is empty or begins with &, and kept where it
    // holds a real code. When the name is too long for a ModelCode it would have to replace, the
    // whole reply is refused: the reported name ends up empty and the old code stays, so the two
    // cannot disagree.
    const std::vector<Case> cases = {
        {"QZC51M",
         "#CMDND\tPX417R-AIS\t00\r\n",
         "PX417R-AIS",
         "QZC51M",
         {"Model Name [PX417R-AIS] Set.\n"}},
        {"&    &",
         "#CMDND\tPX417R-AIS\t00\r\n",
         "PX417R-AIS",
         "PX417R-AIS",
         {"Model Name [PX417R-AIS] Set.\n", "Model code replaced.\n"}},
        {"",
         "#CMDND\t MODEL \t00\r\n",
         " MODEL ",
         " MODEL ",
         {"Model Name [ MODEL ] Set.\n", "Model code replaced.\n"}},
        {"QZC51M", "#CMDND\tA\tB\t00\r\n", "", "QZC51M", {"Model Name Get Failed.\n"}},
        {"QZC51M", "#CMDND\r\n", "", "QZC51M", {"Model Name Get Failed.\n"}},
        // the longest name the member holds, and one more
        {"QZC51M",
         "#CMDND\t" + name39 + "\t00\r\n",
         name39,
         "QZC51M",
         {"Model Name [" + name39 + "] Set.\n"}},
        {"QZC51M", "#CMDND\t" + name39 + "N\t00\r\n", "", "QZC51M", {"Model Name Get Failed.\n"}},
        // a name that fits the name but not ModelCode is refused only when it must replace it
        {"QZC51M",
         "#CMDND\t" + name22 + "\t00\r\n",
         name22,
         "QZC51M",
         {"Model Name [" + name22 + "] Set.\n"}},
        {"&", "#CMDND\t" + name22 + "\t00\r\n", "", "&", {"Model Name Get Failed.\n"}},
        {"&",
         "#CMDND\t" + name22.substr(1) + "\t00\r\n",
         name22.substr(1),
         name22.substr(1),
         {"Model Name [" + name22.substr(1) + "] Set.\n", "Model code replaced.\n"}},
    };
    for (const auto& c : cases) {
        test::ScopedConfigBlock block;
        test::LogCapture log;
        CopyToSlot(ConfigBlock.ModelCode, c.modelCode);
        ParseModelReply(c.frame);
        EXPECT_EQ(ReportedModelName(), c.name) << "frame [" << c.frame << "]";
        EXPECT_EQ(SlotText(ConfigBlock.ModelCode), c.codeAfter) << "frame [" << c.frame << "]";
        EXPECT_EQ(log.linesBesidesFrames(), c.log) << "frame [" << c.frame << "]";
        // The 21-character row fills ModelCode to its limit, so a copy one byte too long would
        // show here in the padding.
        EXPECT_EQ(ConfigBlock.padding5[0], 0) << "ModelCode ran past its slot";
    }
}

TEST(ExpectedSet, MatchingClearsOneSlotPerFrameAndReportsTheEmptyingFrame) {
    using R = ExpectedSet::MatchResult;
    struct Case {
        std::string expected;
        std::vector<std::string> frames;
        std::vector<R> results;
    };
    // The expected text is cut into tags of six characters. Order does not matter, but a tag
    // listed twice needs two frames, and once its slots are used up the same frame finds NoSlot.
    // Emptied comes just once, with the frame that clears the last slot; a set filled from empty
    // text has no slot to clear and so does not report it.
    const std::vector<Case> cases = {
        {"#CMDND#CMDOK", {"#CMDOK\r\n", "#CMDND\tX\t00\r\n"}, {R::Cleared, R::Emptied}},
        {"#CMDOK#CVRDQ#CMDOK",
         {"#CMDOK\r\n", "#CVRDQ\tv\t00\r\n", "#CMDOK\r\n"},
         {R::Cleared, R::Cleared, R::Emptied}},
        {"#CMDOK",
         {"#CFLSD\t00\t00\r\n", "#CMDOK\r\n", "#CMDOK\r\n"},
         {R::NoSlot, R::Emptied, R::NoSlot}},
        {"#CMDOK#", {"#CMDOK\r\n"}, {R::Emptied}},  // a remainder is ignored
        {"", {"#CMDOK\r\n"}, {R::NoSlot}},
        {"#CMDOK#CMDOK#CMDOK#CMDOK#CMDOK",
         {"#CMDOK\r\n", "#CMDOK\r\n", "#CMDOK\r\n", "#CMDOK\r\n", "#CMDOK\r\n"},
         {R::Cleared, R::Cleared, R::Cleared, R::Cleared, R::Emptied}},
    };
    for (const auto& c : cases) {
        ExpectedSet set;
        // Fill accepts empty text as well, which the row with nothing expected relies on.
        ASSERT_TRUE(set.Fill(c.expected)) << c.expected;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(set.Match(c.frames[i]), c.results[i])
                << "expected " << c.expected << ", frame " << i << " [" << c.frames[i] << "]";
        }
    }
}

TEST(ExpectedSet, FillRefillsAndFirstSlotTracksTheFirstTag) {
    ExpectedSet set;
    ASSERT_TRUE(set.Fill("#CMDOK#CVRDQ#CMDOK"));
    set.Match("#CVRDQ\tx\t00\r\n");
    EXPECT_FALSE(set.FirstSlotEmpty());
    // #CMDOK stands in slots 0 and 2. The frame takes the earlier one, which is why the first slot
    // is now empty while slot 2 still waits.
    set.Match("#CMDOK\r\n");
    EXPECT_TRUE(set.FirstSlotEmpty());
    EXPECT_EQ(set.Slots()[2], "#CMDOK");
    // a resend expects every tag again
    ASSERT_TRUE(set.Fill("#CMDOK#CVRDQ#CMDOK"));
    EXPECT_EQ(set.Slots(), (std::array<std::string, 5>{"#CMDOK", "#CVRDQ", "#CMDOK", "", ""}));
    // six tags do not fit: refused, and nothing is left expected
    EXPECT_FALSE(set.Fill(std::string(36, '#')));
    // 36 characters would make six tags for five slots. The set held three tags just before, so
    // being empty shows that a refused Fill also drops what was expected earlier.
    EXPECT_TRUE(set.Empty());
}

TEST(ManualResetEvents, WaitAnyPrefersDoneAndKeepsEventsSet) {
    ManualResetEvents events;
    EXPECT_EQ(events.WaitAny(1ms), ManualResetEvents::kWaitTimeout);
    events.Set(ManualResetEvents::kCancelEvent);
    EXPECT_EQ(events.WaitAny(1ms), ManualResetEvents::kCancelEvent);
    events.Set(ManualResetEvents::kDoneEvent);
    // Both events are set at this point. Done wins although cancel was set first, so an answer
    // that arrived is not lost to a cancel.
    EXPECT_EQ(events.WaitAny(1ms), ManualResetEvents::kDoneEvent);
    EXPECT_EQ(events.WaitAny(1ms), ManualResetEvents::kDoneEvent);  // manual reset
    events.Reset(ManualResetEvents::kDoneEvent);
    events.Reset(ManualResetEvents::kCancelEvent);
    EXPECT_EQ(events.WaitAny(1ms), ManualResetEvents::kWaitTimeout);
}

TEST(ManualResetEvents, SetAndCloseWakeAWaiterOnAnotherThread) {
    for (const bool close : {false, true}) {
        ManualResetEvents events;
        int result = 0;
        // The wait is far longer than the test needs, so a missed wake-up ends as kWaitTimeout and
        // fails the comparison instead of hanging for good.
        std::thread waiter([&] { result = events.WaitAny(60s); });
        // Gives the waiter time to be inside WaitAny, so that a sleeping thread has to be woken.
        // For Set the result does not hang on this pause, since the event stays set for a waiter
        // that comes late.
        std::this_thread::sleep_for(10ms);
        if (close) {
            events.Close();
        } else {
            events.Set(ManualResetEvents::kDoneEvent);
        }
        // The join must come before result is read: the waiter writes it without a lock, and the
        // join orders that write before the read.
        waiter.join();
        EXPECT_EQ(result,
                  close ? ManualResetEvents::kWaitAbandoned : ManualResetEvents::kDoneEvent);
    }
}

}  // namespace
}  // namespace pellion
