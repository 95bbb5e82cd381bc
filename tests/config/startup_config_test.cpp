/*
 * Feeds startup command lines to the program's configuration step and checks the three results it
 * leaves: the eleven-line summary in the captured log, the values in the shared configuration
 * block, and the imported image. The fixture resets the block between tests, but tests that loop
 * over cases reset it themselves, because one case's options would otherwise carry into the next.
 * Two tests call a single stage directly, either the address texts or the command line, so that
 * the other stages cannot hide its effect.
 */
#include "config/startup_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "config/command_line.h"
#include "config/config_test_support.h"
#include "image/image_store.h"
#include "log/message_box.h"
#include "support/log_capture.h"
#include "support/scoped_current_dir.h"
#include "support/srecord_writer.h"

namespace pellion {
namespace {

using test::ConfigTest;
using test::LogCapture;
using test::ScopedCurrentDir;
using Lines = std::vector<std::string>;

// The eleven lines with the values the program starts with.
const Lines kDefaultSummary = {
    "TRB-42K_BASEREWORK(Update Version : 03.01.00) Start. \n",
    "Model:TRB-42K_BASEREWORK , Code:QZC51M , UART:115200:8:N:1:D\n",
    "USB Connection. Driver:TRB-42K\n",
    "Protected Version :  Not determine\n",
    "Match Version : --.--\n",
    "UNIT confirme : SKIP\n",
    "Flash Address : 0 - FFFFFF\n",
    "Write Status check : SKIP\n",
    "Version check : USE\n",
    "CFLMC Response : OK & CFLSD\n",
    "Command Sequence : Normal\n",
};

// Hour, minute, second and millisecond. The first two give the log file name Pellion0905.txt, and
// all four give the line prefix 09:05:07.042.
constexpr LocalTime kNineOhFive{9, 5, 7, 42};

class StartupTest : public ConfigTest {
  protected:
    // Built with the fixture object, so it exists before SetUp runs and is destroyed only after
    // TearDown.
    LogCapture log_{kNineOhFive};
};

TEST_F(StartupTest, SummaryOfTheDefaultsOnceLoggingIsOn) {
    // The fourth flag character, 1, turns logging on. The line stops there, so the flags from
    // position 4 on keep their defaults.
    ApplyStartupConfig("/sYYY1");
    EXPECT_EQ(log_.lines(), kDefaultSummary);
}

TEST_F(StartupTest, SummaryFollowsEveryOption) {
    ApplyStartupConfig(
        "/s0AB11111 /mXYZ /eE77 /uX:Y /dUSB /n02.00.00 /c01.02.03 /x1000 /yFF0000 /r04.00.00");
    const Lines expected = {
        "XYZ(Update Version : 04.00.00) Start. \n",
        "Model:XYZ , Code:E77 , UART:X:Y\n",
        "Serial port connection.\n",
        "Protected Version : 02.00.00\n",
        "Match Version : 01.02.03\n",
        "UNIT confirme code : AB\n",
        "Flash Address : 1000 - FF0000\n",
        "Write Status check : USE\n",
        "Version check : SKIP\n",
        "CFLMC Response : OK Only\n",
        "Command Sequence : for AIS Unit\n",
    };
    EXPECT_EQ(log_.lines(), expected);
}

// Each flag line tests one character: only the exact value flips it.
TEST_F(StartupTest, SummaryFlagLinesCompareOneCharacter) {
    struct Case {
        std::string flags;  // positions 0-7 after /s
        std::size_t line;   // 0-based summary line
        std::string expected;
    };
    // Each entry varies the base 1XX10000. At position 4 a 2 still shows SKIP, where the test
    // above gets USE from a 1; at position 5 both 1 and 2 show SKIP.
    const std::vector<Case> cases = {
        {"2XX10000", 2, "Serial port connection.\n"},
        {"1X210000", 5, "UNIT confirme : SKIP\n"},  // 'X' at 1 alone decides
        {"1AX10000", 5, "UNIT confirme code : AX\n"},
        {"1XX12000", 7, "Write Status check : SKIP\n"},
        {"1XX10100", 8, "Version check : SKIP\n"},
        {"1XX10200", 8, "Version check : SKIP\n"},
        {"1XX100A0", 9, "CFLMC Response : OK Only\n"},
        {"1XX10001", 10, "Command Sequence : for AIS Unit\n"},
    };
    for (const Case& c : cases) {
        RestoreConfigBlockDefaults();
        // A capture for each case holds that case's lines alone, so the count of eleven and the
        // index c.line refer to a single summary.
        LogCapture log{kNineOhFive};
        ApplyStartupConfig("/s" + c.flags);
        const Lines lines = log.lines();
        ASSERT_EQ(lines.size(), 11u) << c.flags;
        EXPECT_EQ(lines[c.line], c.expected) << "flags " << c.flags;
    }
}

TEST_F(StartupTest, ProtectedVersionShownUnlessItBeginsWithDash) {
    // Only the first character matters: -1.00 is treated like a bare dash and its digits are not
    // shown. The leading space in the expected text accounts for the two spaces after the colon.
    for (const auto& [argument, shown] : std::vector<std::pair<std::string, std::string>>{
             {"-", " Not determine"}, {"-1.00", " Not determine"}, {"03.00.00", "03.00.00"}}) {
        RestoreConfigBlockDefaults();
        LogCapture log{kNineOhFive};
        ApplyStartupConfig("/s1XX1 /n" + argument);
        ASSERT_EQ(log.lines().size(), 11u);
        EXPECT_EQ(log.lines()[3], "Protected Version : " + shown + "\n") << argument;
    }
}

TEST_F(StartupTest, NothingIsLoggedWhileLoggingIsOff) {
    ApplyStartupConfig("");
    // The 0 in the fourth place keeps logging off, yet /mA must still change the model name.
    ApplyStartupConfig("/mA /s1XX0");
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_STREQ(ConfigBlock.ModelName, "A");
}

// /s with ZZZ2 turns the file on before the summary, so all of it lands there.
TEST_F(StartupTest, LogLevelFromTheCommandLineAppliesToTheSummary) {
    // The log file is opened by a relative name, so the current directory has to be the temporary
    // one before logging starts.
    ScopedCurrentDir dir;
    ApplyStartupConfig("/sZZZ2");
    // Closing first makes sure the buffered lines have reached the file before it is read.
    CloseLogFile();
    const auto lines = test::SplitLines(test::ReadFile(dir.path() / "Pellion0905.txt"));
    ASSERT_EQ(lines.size(), 11u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "09:05:07.042 " + kDefaultSummary[i]);
    }
    EXPECT_TRUE(log_.lines().empty());
}

// A block whose address texts the packaging tool left unset or filled.
TEST_F(StartupTest, FlashRangeFromTheBlockTexts) {
    struct Case {
        const char* what;
        std::string startText;  // written over the slot's beginning, with terminator
        std::string endText;
        std::uint32_t start;
        std::uint32_t end;
    };
    // The text 1000 fills four places, its terminator counts as 0 and the sixth place keeps the 0
    // of the default text, which gives 100000 hex. The unset start follows that case, so its 0
    // also shows that nothing carries over.
    const std::vector<Case> cases = {
        {"defaults", "000000", "FFFFFF", 0, 0xFFFFFF},
        {"six digits", "001000", "7FFFFF", 0x1000, 0x7FFFFF},
        {"only six characters are read", "00100012", "1234567", 0x1000, 0x123456},
        {"a short text reads its terminator as 0", "1000", "FFFFFF", 0x100000, 0xFFFFFF},
        {"unset start stays 0", "&      &", "800000", 0, 0x800000},
        {"unset end keeps the stored number", "000100", "&  &", 0x100, 0xABCDEF},
    };
    for (const Case& c : cases) {
        RestoreConfigBlockDefaults();
        CopyToSlot(ConfigBlock.FlashStartText, c.startText);
        CopyToSlot(ConfigBlock.FlashEndText, c.endText);
        // Differs from every end text in the table, so finding it afterwards proves that the unset
        // text left the number alone.
        ConfigBlock.FlashEndValue = 0xABCDEF;
        ApplyFlashRangeTexts();
        EXPECT_EQ(FlashStartValue, c.start) << c.what;
        EXPECT_EQ(ConfigBlock.FlashEndValue, c.end) << c.what;
    }
}

// The command line acts after the block's texts, and the summary shows the
// range in force at its end.
TEST_F(StartupTest, CommandLineOverridesTheBlockRange) {
    // With the start text unset the start stays 0, while /y replaces the end that came from the
    // block.
    CopyToSlot(ConfigBlock.FlashStartText, "&   &");
    ApplyStartupConfig("/s1XX1 /yC00000");
    EXPECT_EQ(FlashStartValue, 0u);
    EXPECT_EQ(ConfigBlock.FlashEndValue, 0xC00000u);
    ASSERT_EQ(log_.lines().size(), 11u);
    EXPECT_EQ(log_.lines()[6], "Flash Address : 0 - C00000\n");
}

// One S3 record of `size` bytes 0x5A at `address`.
std::string S3Record(std::uint32_t address, std::size_t size) {
    return test::S3Line(address, std::vector<std::uint8_t>(size, 0x5A)) + "\n";
}

// /f imports with the range in force at its place in the line.
TEST_F(StartupTest, ImportUsesTheRangeInForceAtItsPlace) {
    // The inner scope below closes the file, so both records are on disk before the import reads
    // them.
    ScopedCurrentDir dir;
    {
        std::ofstream file(dir.path() / "image.mot");
        file << S3Record(0x000000, 16) << S3Record(0x002000, 16);
    }
    const std::string path = (dir.path() / "image.mot").string();
    struct Case {
        std::string line;
        std::uint32_t firstBlockStart;
    };
    // Both lines end with the start at 0x1000; only the order differs. Importing first keeps the
    // record at 0, while setting the range first drops it, and the first block is then the one at
    // 0x2000.
    for (const Case& c :
         {Case{"/f" + path + " /x1000", 0x000000}, Case{"/x1000 /f" + path, 0x002000}}) {
        RestoreConfigBlockDefaults();
        ApplyCommandLine(c.line);
        EXPECT_EQ(FlashStartValue, 0x1000u) << c.line;
        const std::optional<BlockHeader> first =
            LoadBlockHeader(TheImageStore(), kFirstHeaderOffset);
        ASSERT_TRUE(first.has_value()) << c.line;
        EXPECT_EQ(first->StartAddress, c.firstBlockStart) << c.line;
    }
}

TEST_F(StartupTest, FileThatCannotBeOpenedIsReportedAndTheRestStillActs) {
    std::vector<std::string> boxes;
    SetMessageBoxHandler(
        [&](const std::string& text, BoxIcon, const std::string&) { boxes.push_back(text); });
    ApplyStartupConfig("/f/nonexistent/dir/image.mot /mAfter /s1XX1");
    // The handler refers to the local vector, so it must be removed before the test returns.
    SetMessageBoxHandler({});

    EXPECT_EQ(boxes, std::vector<std::string>{"Mot file open error\n/nonexistent/dir/image.mot: "
                                              "No such file or directory"});
    EXPECT_STREQ(ConfigBlock.ModelName, "After");
    EXPECT_TRUE(ImageStoreEmpty(TheImageStore()));
    // The failed import comes before /s turns logging on, and the summary is still complete with
    // no extra line.
    ASSERT_EQ(log_.lines().size(), 11u);
    EXPECT_EQ(log_.lines()[0], "After(Update Version : 03.01.00) Start. \n");
}

}  // namespace
}  // namespace pellion
