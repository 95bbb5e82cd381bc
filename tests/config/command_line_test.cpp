#include "config/command_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "config/config_test_support.h"

namespace pellion {
namespace {

using test::BlockBytes;
using test::ByteRange;
using test::ConfigTest;
using test::FirstChangeOutside;

std::string BlockText(std::size_t offset, std::size_t width) {
    const char* base = reinterpret_cast<const char*>(&ConfigBlock);
    return std::string(SlotText(std::span<const char>(base + offset, width)));
}

// Every option that replaces a text, with the bytes it may touch.
struct TextOption {
    char letter;
    const char* field;
    std::size_t offset;
    std::size_t width;
};
const std::vector<TextOption> kTextOptions = {
    {'c', "MatchVersion", offsetof(ConfigBlockLayout, MatchVersion), 16},
    {'d', "UsbDriverPattern", offsetof(ConfigBlockLayout, UsbDriverPattern), 60},
    {'e', "ModelCode", offsetof(ConfigBlockLayout, ModelCode), 22},
    {'m', "ModelName", offsetof(ConfigBlockLayout, ModelName), 22},
    {'n', "ProtectedVersion", offsetof(ConfigBlockLayout, ProtectedVersion), 16},
    {'r', "UpdateVersion", offsetof(ConfigBlockLayout, UpdateVersionLabel) + 17, 16},
    {'t', "WindowTitle", offsetof(ConfigBlockLayout, WindowTitle), 51},
    {'u', "LineSettingsText", offsetof(ConfigBlockLayout, LineSettingsText), 18},
    {'x', "FlashStartText", offsetof(ConfigBlockLayout, FlashStartText), 11},
    {'y', "FlashEndText", offsetof(ConfigBlockLayout, FlashEndText), 11},
};

// Arguments of every length around the field's width: the text is cut to
// width - 1 characters and terminated, the rest of the slot behind the
// terminator and every other byte of the block stay as they were. A cut is
// warned about, naming the option, the field and its limit; a fitting
// argument is not.
TEST_F(ConfigTest, TextOptionsReplaceTheirFieldAndNeverRunPastIt) {
    for (const TextOption& option : kTextOptions) {
        for (const std::size_t length :
             {std::size_t{0}, std::size_t{3}, option.width - 1, option.width, option.width + 25}) {
            RestoreConfigBlockDefaults();
            const std::string argument(length, '7');  // a hex digit, so /x and /y parse it too
            const auto before = BlockBytes();
            const std::vector<std::string> warnings =
                ApplyCommandLine(std::string("/") + option.letter + argument);

            const std::size_t kept = std::min(length, option.width - 1);
            const std::string label = std::string("/") + option.letter + " (" + option.field +
                                      ") with " + std::to_string(length) + " characters";
            EXPECT_EQ(BlockText(option.offset, option.width), std::string(kept, '7')) << label;
            if (length < option.width) {
                EXPECT_TRUE(warnings.empty()) << label << ": " << warnings.front();
            } else {
                ASSERT_EQ(warnings.size(), 1u) << label;
                const std::string expected =
                    std::string("/") + option.letter + " argument of " + std::to_string(length) +
                    " characters is too long for " + option.field + " (at most " +
                    std::to_string(option.width - 1) + " characters): cut to \"" +
                    std::string(kept, '7') + "\"";
                EXPECT_EQ(warnings.front(), expected) << label;
            }
            std::vector<ByteRange> allowed = {{option.offset, kept + 1}};
            if (option.letter == 'y') {
                allowed.push_back({offsetof(ConfigBlockLayout, FlashEndValue), 4});
            }
            EXPECT_EQ(FirstChangeOutside(before, allowed), std::string::npos) << label;
        }
    }
}

TEST_F(ConfigTest, UpdateVersionKeepsTheLabelPrefix) {
    ApplyCommandLine("/r04.00.00");
    EXPECT_STREQ(ConfigBlock.UpdateVersionLabel, "Update Version : 04.00.00");
}

// /s copies position by position: characters 0x59-0x7F keep the position,
// every other one is stored; nothing beyond the 20-byte slot is touched.
TEST_F(ConfigTest, ModeFlagsOptionCopiesPositionByPosition) {
    struct Case {
        std::string argument;
        std::string expectedFirst8;
    };
    const std::vector<Case> cases = {
        {"ZZZ2", "1XX20000"},
        {"0", "0XX00000"},
        {"1", "1XX00000"},
        {"", "1XX00000"},
        {"X", "XXX00000"},               // 0x58: stored
        {"YZ[z~\x7F", "1XX00000"},       // 0x59..0x7F: kept
        {"\x80\xFF", "\x80\xFFX00000"},  // above 0x7F: stored
        {"yy01yyy1",
         "1X01000"
         "1"},                       // unit code 0, 1 set, last position set
        {"!\"#$%&'(", "!\"#$%&'("},  // punctuation below 'Y' is stored
    };
    for (const Case& c : cases) {
        RestoreConfigBlockDefaults();
        const auto before = BlockBytes();
        ApplyCommandLine("/s" + c.argument);
        EXPECT_EQ(std::string(ConfigBlock.ModeFlags, 8), c.expectedFirst8) << "/s" << c.argument;
        EXPECT_EQ(FirstChangeOutside(before, {{offsetof(ConfigBlockLayout, ModeFlags), 8}}),
                  std::string::npos)
            << "/s" << c.argument;
    }
}

TEST_F(ConfigTest, ModeFlagsBeyondTheSlotAreIgnored) {
    const auto before = BlockBytes();
    EXPECT_TRUE(ApplyCommandLine("/s" + std::string(20, 'Z')).empty());
    const std::string argument(30, '5');
    EXPECT_EQ(ApplyCommandLine("/s" + argument),
              std::vector<std::string>{"/s argument of 30 characters is too long for ModeFlags "
                                       "(20 positions): the characters from position 20 on are "
                                       "ignored"});
    EXPECT_EQ(std::string(ConfigBlock.ModeFlags, 20), std::string(20, '5'));
    EXPECT_EQ(FirstChangeOutside(before, {{offsetof(ConfigBlockLayout, ModeFlags), 20}}),
              std::string::npos);
    EXPECT_STREQ(ConfigBlock.FlashEndText, "FFFFFF");
}

TEST_F(ConfigTest, AddressOptionsParseTheWholeNewText) {
    struct Case {
        std::string line;
        std::uint32_t start;
        std::uint32_t end;
        const char* startText;
        const char* endText;
    };
    const std::vector<Case> cases = {
        {"/x1000", 0x1000, 0xFFFFFF, "1000", "FFFFFF"},
        {"/x", 0, 0xFFFFFF, "", "FFFFFF"},
        {"/xfffff", 0xFFFFF, 0xFFFFFF, "fffff", "FFFFFF"},
        {"/yFFFFFFFFFF", 0, 0xFFFFFFFF, "000000", "FFFFFFFFFF"},
        {"/y", 0, 0, "000000", ""},
        {"/x0123456789ABC", 0x23456789, 0xFFFFFF, "0123456789", "FFFFFF"},  // cut to 10
        {"/x10 /y800000 /x20", 0x20, 0x800000, "20", "800000"},
    };
    for (const Case& c : cases) {
        RestoreConfigBlockDefaults();
        ApplyCommandLine(c.line);
        EXPECT_EQ(FlashStartValue, c.start) << c.line;
        EXPECT_EQ(ConfigBlock.FlashEndValue, c.end) << c.line;
        EXPECT_STREQ(ConfigBlock.FlashStartText, c.startText) << c.line;
        EXPECT_STREQ(ConfigBlock.FlashEndText, c.endText) << c.line;
    }
}

// How the argument text is cut into options: blanks only, '/' first,
// lower-case letters, later options win.
TEST_F(ConfigTest, PiecesSelectOptionsInOrder) {
    struct Case {
        std::string line;
        const char* modelName;
        const char* modelCode;
    };
    const std::vector<Case> cases = {
        {"", "TRB-42K_BASEREWORK", "QZC51M"},
        {"/mA /mB", "B", "QZC51M"},
        {"/mA  /eC", "A", "C"},
        {" /mA ", "A", "QZC51M"},
        {"/MA", "TRB-42K_BASEREWORK", "QZC51M"},
        {"m/A", "TRB-42K_BASEREWORK", "QZC51M"},
        {"x/mA", "TRB-42K_BASEREWORK", "QZC51M"},
        {"/ /", "TRB-42K_BASEREWORK", "QZC51M"},
        {"/m", "", "QZC51M"},
        {"/mA\t/eC", "A\t/eC", "QZC51M"},  // a tab does not separate
        {"/m\"A B\"", "\"A", "QZC51M"},    // quotes mean nothing
        {"/q1 /mA", "A", "QZC51M"},
        {std::string("/mA\0/mB", 7), "A", "QZC51M"},  // nothing after a NUL
    };
    for (const Case& c : cases) {
        RestoreConfigBlockDefaults();
        ApplyCommandLine(c.line);
        EXPECT_STREQ(ConfigBlock.ModelName, c.modelName) << "line \"" << c.line << "\"";
        EXPECT_STREQ(ConfigBlock.ModelCode, c.modelCode) << "line \"" << c.line << "\"";
    }
}

// The '/' rule as a list: what the front end hands over in command-line order.
TEST(SlashOptions, CutsPiecesIntoLettersAndArguments) {
    struct Case {
        std::string text;
        std::vector<ConfigOption> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"/mA /f/tmp/x.s3  /s0", {{'m', "A"}, {'f', "/tmp/x.s3"}, {'s', "0"}}},
        {"/f firmware.s3", {{'f', ""}}},  // a blank ends the piece, its argument is empty
        {"--console /q1 /M /", {{'q', "1"}, {'M', ""}}},
        {std::string("/mA\0/mB", 7), {{'m', "A"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SlashOptions(c.text), c.expected) << c.text;
}

// Warnings come in the order of the options, one per cut argument.
TEST_F(ConfigTest, EachCutArgumentIsWarnedAboutInOrder) {
    const std::vector<ConfigOption> options = {{'m', std::string(22, 'M')},
                                               {'q', std::string(300, 'x')},
                                               {'e', "short"},
                                               {'t', std::string(51, 'T')}};
    const std::vector<std::string> warnings = ApplyOptions(options);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("ModelName (at most 21 characters)"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("WindowTitle (at most 50 characters)"), std::string::npos)
        << warnings[1];
    EXPECT_STREQ(ConfigBlock.ModelCode, "short");
    EXPECT_FALSE(FieldOfOption('f'));  // a file name: no field to cut it to
    EXPECT_FALSE(FieldOfOption('q'));
}

TEST_F(ConfigTest, IgnoredPiecesChangeNothing) {
    for (const char* line : {"", "/", "/A1", "/Z", "/sz", "plain words", "/1 /% /\xE9x"}) {
        const auto before = BlockBytes();
        ApplyCommandLine(line);
        EXPECT_EQ(FirstChangeOutside(before, {}), std::string::npos) << "line \"" << line << "\"";
        EXPECT_EQ(FlashStartValue, 0u) << "line \"" << line << "\"";
    }
}

}  // namespace
}  // namespace pellion
