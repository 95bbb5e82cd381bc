/*
 * Checks the helpers that turn raw characters into numbers, pieces, fixed-width slots and
 * printable text. Nearly every test walks a table of inputs and exact results with EXPECT, so a
 * failing row is reported and the rows after it still run. The slot helpers are checked as a pair,
 * one writing a terminated text into a char array and the other reading it back. The tests share
 * no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/hex_text.h"
#include "block/printable_text.h"
#include "block/split_text.h"
#include "block/text_slot.h"

namespace pellion {
namespace {

TEST(ParseHexText, DigitRuleAndThirtyTwoBitWrap) {
    struct Case {
        // A std::string rather than a C string, so that a row can hold NUL bytes inside its text.
        std::string text;
        // Passed to the parser apart from the text's length; it must not exceed that length, or
        // the parser would read past the row's text.
        std::size_t count;
        std::uint32_t expected;
    };
    // Each character shifts the value left by four bits, so "1000" and two NULs give 0x100000, and
    // the digits before the last eight fall out at the top.
    const std::vector<Case> cases = {
        {"000000", 6, 0x000000},
        {"FFFFFF", 6, 0xFFFFFF},
        {"fffff", 5, 0xFFFFF},
        {"1000", 4, 0x1000},
        {"0123456789abcdefABCDEF", 22, 0xEFABCDEF},  // only the last eight digits count
        {"FFFFFFFFFF", 10, 0xFFFFFFFF},
        {"1234", 2, 0x12},  // reads only `count` characters
        {"", 0, 0},
        {std::string("1000\0\0", 6), 6, 0x100000},  // a terminator counts 0
        {"G", 1, 0x10},                             // (0x47 & 7) + 9
        {"z", 1, 0x0B},                             // (0x7A & 7) + 9
        {":", 1, 0x0B},                             // (0x3A & 7) + 9
        {"/", 1, 0x0F},                             // not above '9': 0x2F & 0x0F
        {" ", 1, 0x00},                             // 0x20 & 0x0F
        {"\xC5", 1, 0x05},                          // signed: below '9', low nibble
        {"\xFA", 1, 0x0A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHexText(c.text.data(), c.count), c.expected)
            << "text \"" << c.text << "\" count " << c.count;
    }
}

TEST(SplitText, PiecesInOrderWithEmptyOnesCounted) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string separator;
        Pieces expected;
    };
    // The separator is matched as a whole, and n matches give n + 1 pieces: "a<>b<><>c" has three,
    // hence four pieces with an empty one between the neighbours. Empty text still gives one empty
    // piece, but an empty separator gives none at all.
    const std::vector<Case> cases = {
        {"/mA /eB", " ", {"/mA", "/eB"}},
        {"/mA  /eB", " ", {"/mA", "", "/eB"}},
        {" a ", " ", {"", "a", ""}},
        {"one", " ", {"one"}},
        {"", " ", {""}},
        {"a\tb", " ", {"a\tb"}},  // a tab is no blank
        {"115200:8:N:1:D", ":", {"115200", "8", "N", "1", "D"}},
        {"#CVRDQ\t03.00.01\t6E\r\n", "\t", {"#CVRDQ", "03.00.01", "6E\r\n"}},
        {"a<>b<><>c", "<>", {"a", "b", "", "c"}},
        {"abc", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.separator), c.expected)
            << "text \"" << c.text << "\" separator \"" << c.separator << "\"";
    }
}

TEST(CopyToSlot, CutsToWidthMinusOneAndKeepsWhatFollowsTheTerminator) {
    struct Case {
        std::string text;
        std::string expectedSlot;  // all 8 bytes afterwards
    };
    // Fills the slot beforehand so that untouched bytes show: "ab" changes bytes 0 to 2, and the
    // blanks and the last '&' must survive.
    const std::string placeholder("&      &", 8);
    const std::vector<Case> cases = {
        {"ab", std::string("ab\0    &", 8)},
        {"abcdefg", std::string("abcdefg\0", 8)},
        {"abcdefghijk", std::string("abcdefg\0", 8)},
        {"", std::string("\0      &", 8)},
    };
    for (const Case& c : cases) {
        char slot[8];
        // std::string::copy adds no terminator, so all 8 bytes hold filler.
        placeholder.copy(slot, sizeof slot);
        CopyToSlot(slot, c.text);
        // Built with an explicit length, since the comparison must go on past the terminator.
        EXPECT_EQ(std::string(slot, sizeof slot), c.expectedSlot) << "text \"" << c.text << "\"";
        EXPECT_EQ(SlotText(slot), c.expectedSlot.substr(0, c.expectedSlot.find('\0')));
    }
}

TEST(SlotText, StopsAtTheSlotWhenTheTerminatorIsMissing) {
    // Listed one by one because the literal "abcd" would need a fifth element for its NUL.
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(SlotText(full), "abcd");
}

// A port's name as it reaches a terminal or the log: nothing in it can move
// the cursor, change colours or start a line of its own.
TEST(PrintableText, EscapesControlCharactersAndBytesThatAreNotUtf8) {
    struct Case {
        std::string text, shown;
    };
    // Escaping goes byte by byte: U+009B is valid UTF-8 but a control character, so both its bytes
    // are shown. A backslash stays as it is, so the result can't be turned back into the input
    // without doubt.
    const std::vector<Case> cases = {
        {"TRB-42K USB Serial (COM33)", "TRB-42K USB Serial (COM33)"},
        {"clear\x1B[2J (COM201)", "clear\\x1B[2J (COM201)"},
        {"two\nlines\r (COM202)", "two\\x0Alines\\x0D (COM202)"},
        {std::string("nul\0tab\t", 8), "nul\\x00tab\\x09"},
        {"del\x7F", "del\\x7F"},
        {"back\\slash", "back\\slash"},
        {"Prolific\u00AE \u00FCber \u4E32\u53E3 \U0001F4FB",
         "Prolific\u00AE \u00FCber \u4E32\u53E3 \U0001F4FB"},
        {"C1 CSI \u009B2J", "C1 CSI \\xC2\\x9B2J"},
        {"latin-1 \xE9t\xE9", "latin-1 \\xE9t\\xE9"},
        {"lone continuation \x80", "lone continuation \\x80"},
        {"overlong slash \xC0\xAF", "overlong slash \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut short \xE4\xB8", "cut short \\xE4\\xB8"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace pellion
