/*
 * Checks how option values are written into a configuration block and how slots are put back to
 * their unset state. Each test changes a private copy of ConfigBlock through SetBlockField or
 * UnsetBlockField, which return an empty string on success and the reason on refusal. The results
 * are compared byte by byte, including what lies behind the text's terminator, and a refusal must
 * leave the block as it was.
 */
#include "block_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "block/text_slot.h"

namespace pellion {
namespace {

// A block with the values the program starts with.
std::unique_ptr<ConfigBlockLayout> DefaultBlock() {
    // A copy, so the global ConfigBlock keeps its starting values and can serve as the reference
    // for refused changes.
    return std::make_unique<ConfigBlockLayout>(ConfigBlock);
}

// Returns the whole slot, not just the text up to the first zero byte, so leftovers behind the
// terminator show up in a comparison.
std::string SlotBytes(const ConfigBlockLayout& block, const BlockField& field) {
    return {reinterpret_cast<const char*>(&block) + field.offset, field.width};
}

// What a slot of `width` bytes holds after `text` was written over its placeholder.
std::string Packed(std::string_view text, std::size_t width) {
    // The placeholder is '&', spaces, '&' and a zero byte, width bytes in all. For width 22 and
    // "TRB-99", the text and its zero take bytes 0 to 6, leaving 13 spaces, the closing '&' and
    // the final zero. The text may have at most width - 1 characters, or the result outgrows the
    // slot; an empty text replaces only the first '&'.
    std::string slot = "&" + std::string(width - 3, ' ') + "&";
    slot += '\0';
    slot.replace(0, text.size() + 1, std::string(text) + '\0');
    return slot;
}

// Takes the option without its leading dashes, which are added only in messages.
const BlockField& Field(std::string_view option) {
    const BlockField* field = FindBlockField(option);
    EXPECT_NE(field, nullptr) << option;
    return *field;
}

struct SetCase {
    std::string option;
    std::string value;
    std::string slotText;  // the field's text afterwards; ignored when refused
    std::string error;     // part of the refusal; empty when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SetCase;
// it makes a failing case readable.
void PrintTo(const SetCase& c, std::ostream* out) {
    *out << "--" << c.option << " " << c.value;
}

class SetBlockFieldTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetBlockFieldTest, WritesOverThePlaceholderOrRefusesWithoutAChange) {
    const SetCase& c = GetParam();
    const BlockField& field = Field(c.option);
    auto block = DefaultBlock();
    const std::string error = SetBlockField(*block, field, c.value);
    const std::string context = "--" + c.option + " \"" + c.value + "\"";
    // An empty expected error selects the accepted path. There the slot is compared with slotText
    // and not with the value, because some values are rewritten on the way in: "1000" is stored as
    // "001000".
    if (c.error.empty()) {
        ASSERT_EQ(error, "") << context;
        EXPECT_EQ(SlotBytes(*block, field), Packed(c.slotText, field.width)) << context;
    } else {
        EXPECT_NE(error.find(c.error), std::string::npos)
            << context << ": expected \"" << c.error << "\" in \"" << error << "\"";
        EXPECT_EQ(std::memcmp(block.get(), &ConfigBlock, sizeof(ConfigBlockLayout)), 0)
            << context << ": a refused value changed the block";
    }
}

// The longest texts that fit ModelName and UsbDriverPattern; the cases add one character to get
// the refusal.
const std::string k21(21, 'M');
const std::string k59(59, 'd');

// For update-version the limit of 15 counts the version alone: with the 17-character prefix
// "Update Version : " the stored text reaches 32. Mode flags have a lower limit as well, so 4 and
// 20 characters are both refused while 8 are accepted. Flash addresses lose a 0x, are padded with
// zeros to six digits and become upper case.
INSTANTIATE_TEST_SUITE_P(
    Values, SetBlockFieldTest,
    ::testing::Values(
        // Texts up to width - 1 characters; one more is refused, naming field and limit.
        SetCase{"model-name", "TRB-99", "TRB-99", ""}, SetCase{"model-name", k21, k21, ""},
        SetCase{"model-name", k21 + "M", "", "22 characters; ModelName holds at most 21"},
        SetCase{"usb-driver-pattern", k59, k59, ""},
        SetCase{"usb-driver-pattern", k59 + "d", "", "UsbDriverPattern holds at most 59"},
        SetCase{"model-code", "", "", ""},
        SetCase{"model-code", "QZC51M-LONGER-CODE-X", "QZC51M-LONGER-CODE-X", ""},
        SetCase{"match-version", "--.--", "--.--", ""},
        SetCase{"protected-version", "03.00.05-EXTRA-X", "",
                "16 characters; ProtectedVersion holds at most 15"},
        SetCase{"line-settings", "9600:8:E:2:E", "9600:8:E:2:E", ""},
        SetCase{"line-settings", "115200:8:N:1:D:XXX", "",
                "18 characters; LineSettingsText holds at most 17"},
        SetCase{"window-title", "Firmware Update for TRB-99", "Firmware Update for TRB-99", ""},
        SetCase{"update-version-label", "Release 7", "Release 7", ""},
        // The version keeps the label's prefix, whatever the label held.
        SetCase{"update-version", "04.00.00", "Update Version : 04.00.00", ""},
        SetCase{"update-version", "123456789012345", "Update Version : 123456789012345", ""},
        SetCase{"update-version", "1234567890123456", "", "UpdateVersion holds at most 15"},
        // Mode flags: positions 0-7 must all be given.
        SetCase{"mode-flags", "0A710111", "0A710111", ""},
        SetCase{"mode-flags", "1XX0", "", "ModeFlags needs 8"},
        SetCase{"mode-flags", std::string(20, '0'), "", "ModeFlags holds at most 19"},
        // Addresses: written as the six digits the program reads.
        SetCase{"flash-start", "1000", "001000", ""},
        SetCase{"flash-start", "0xabcdef", "ABCDEF", ""},
        SetCase{"flash-start", "1234567", "", "one to six hex digits"},
        SetCase{"flash-start", "", "", "one to six hex digits"},
        SetCase{"flash-end", "12G", "", "one to six hex digits"},
        SetCase{"flash-end", "-1", "", "one to six hex digits"},
        // A leading '&' would read as unset.
        SetCase{"model-code", "&QZC&", "", "use --unset model-code"},
        SetCase{"window-title", "&", "", "reads as unset"}),
    [](const ::testing::TestParamInfo<SetCase>& info) {
        // Test names may not contain the dashes that options have, so the index is used. A case
        // inserted in the middle renumbers those after it.
        return "case" + std::to_string(info.index);
    });

// One option writes two fields that must agree: "4000" becomes the text "004000" and the number
// 0x4000.
TEST(SetBlockField, FlashEndAlsoSetsTheNumberTheProgramReads) {
    auto block = DefaultBlock();
    ASSERT_EQ(SetBlockField(*block, Field("flash-end"), "4000"), "");
    EXPECT_EQ(SlotText(block->FlashEndText), "004000");
    EXPECT_EQ(block->FlashEndValue, 0x4000u);
    // The start has no number in the block: FlashStartValue is outside it.
    ASSERT_EQ(SetBlockField(*block, Field("flash-start"), "100"), "");
    // Still the value set above: changing the start must not touch the end's number.
    EXPECT_EQ(block->FlashEndValue, 0x4000u);
}

// Set directly, the number has the full 32-bit range, so the seven digits of 1000000 are accepted
// although flash-end takes at most six. Nine digits would not fit and are refused.
TEST(SetBlockField, FlashEndValueTakesUpToEightDigits) {
    struct Case {
        std::string value;
        std::uint32_t number;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{"1000000", 0x1000000, true},
                                           {"0xFFFFFFFF", 0xFFFFFFFF, true},
                                           {"123456789", 0, false},
                                           {"zz", 0, false}}) {
        // A new block for each value, so a refused one can be checked against the starting number.
        auto block = DefaultBlock();
        const std::string error = SetBlockField(*block, Field("flash-end-value"), c.value);
        EXPECT_EQ(error.empty(), c.accepted) << c.value << ": " << error;
        EXPECT_EQ(block->FlashEndValue, c.accepted ? c.number : ConfigBlock.FlashEndValue)
            << c.value;
    }
}

// A second packing with a shorter value leaves nothing of the longer one.
TEST(SetBlockField, ShorterValueLeavesNoTraceOfTheEarlierOne) {
    // The expected slot is the one a first write of "Short" would give. The zero byte at position
    // 5 would hide the remaining T's from anyone reading the text, but they would still be in the
    // block, so the placeholder has to be restored before each write.
    auto block = DefaultBlock();
    const BlockField& title = Field("window-title");
    ASSERT_EQ(SetBlockField(*block, title, std::string(50, 'T')), "");
    ASSERT_EQ(SetBlockField(*block, title, "Short"), "");
    EXPECT_EQ(SlotBytes(*block, title), Packed("Short", title.width));
}

// Unsetting refills the whole slot, not just its first character: line-settings, 18 bytes wide,
// becomes '&', 15 spaces, '&' and a zero byte. For update-version the prefix goes as well.
TEST(UnsetBlockField, WritesThePlaceholderTheProgramTestsFor) {
    for (const char* option : {"flash-start", "flash-end", "line-settings", "model-code",
                               "update-version", "mode-flags"}) {
        auto block = DefaultBlock();
        const BlockField& field = Field(option);
        ASSERT_EQ(UnsetBlockField(*block, field), "") << option;
        const std::string slot = SlotBytes(*block, field);
        EXPECT_EQ(slot, "&" + std::string(field.width - 3, ' ') + "&" + std::string(1, '\0'))
            << option;
    }
    // A plain number has no text slot to hold the '&' mark, so unsetting it is refused with a
    // message.
    auto block = DefaultBlock();
    const std::string error = UnsetBlockField(*block, Field("flash-end-value"));
    EXPECT_NE(error.find("has no placeholder"), std::string::npos) << error;
}

// Looks fields up by their name in the block, not by option. The list is written by hand, so a
// field added to the block must be added here to be covered.
TEST(BlockFields, EveryFieldOfTheBlockHasAnOption) {
    for (const char* name : {"UsbDriverPattern", "FlashEndValue", "ModeFlags", "FlashEndText",
                             "FlashStartText", "LineSettingsText", "WindowTitle", "MatchVersion",
                             "UpdateVersionLabel", "ModelCode", "ProtectedVersion", "ModelName"}) {
        bool found = false;
        for (const BlockField& field : BlockFields()) found = found || field.name == name;
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
}  // namespace pellion
