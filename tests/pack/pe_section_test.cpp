// The block in a Windows (PE) program: found by its section, checked against
// the file's size at every step, and packed in place.
#include "pe_section.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

#include "block/config_block.h"
#include "pack/pe_fixture.h"
#include "pack_job.h"

namespace pellion {
namespace {

using test::MakePe;
using test::PeFixture;
using test::Put16;
using test::Put32;

// Offsets within one entry of the section table: the size in memory and the file position of the
// raw data.
constexpr std::size_t kVirtualSize = 8;  // fields of a section table entry
constexpr std::size_t kRawOffset = 20;

// The value differs from the zeros that pad the fixture's raw data, so a range that starts too
// early or runs too long would not compare equal.
const std::vector<std::uint8_t> kBlockBytes(24, 0xAB);

// The block stands between two other sections, at index 1; WithBlockEntry and the damaged cases
// below rely on that index.
PeFixture OneBlockSection() {
    return MakePe({{".text", {0x90, 0xC3}}, {".pellion", kBlockBytes}, {".data", {1, 2, 3}}});
}

// The file comes from a function, so each one is built only when its case runs.
struct LookupCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;  // part of the expected error; nullptr: found
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.what;
}

class PeSectionLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PeSectionLookupTest, FindsTheOneSectionOrSaysWhyNot) {
    const LookupCase& c = GetParam();
    const std::vector<std::uint8_t> file = c.make();
    const SectionLookup lookup = FindUniquePeSection(file, ".pellion");
    if (c.error == nullptr) {
        ASSERT_TRUE(lookup.found()) << c.what << ": " << lookup.error;
        // The fixture's entry gives 24 bytes as the size in memory and 0x200 as the raw size. The
        // lookup must report the former, without the file padding.
        ASSERT_EQ(lookup.range.size, kBlockBytes.size()) << c.what;
        // This has to be an ASSERT: the comparison below would read past the vector if the range
        // left the file.
        ASSERT_LE(lookup.range.fileOffset + lookup.range.size, file.size()) << c.what;
        EXPECT_TRUE(std::equal(kBlockBytes.begin(), kBlockBytes.end(),
                               file.begin() + static_cast<long>(lookup.range.fileOffset)))
            << c.what;
    } else {
        EXPECT_FALSE(lookup.found()) << c.what;
        EXPECT_NE(lookup.error.find(c.error), std::string::npos)
            << c.what << ": expected \"" << c.error << "\" in \"" << lookup.error << "\"";
    }
}

// The section table entry of the block in OneBlockSection().
std::vector<std::uint8_t> WithBlockEntry(std::size_t field, std::uint32_t value) {
    // Overwrites one 32-bit field of the entry and leaves the rest of the file sound, so the
    // lookup has just that one reason to refuse it.
    auto pe = OneBlockSection();
    Put32(pe.bytes, pe.entryOffsets[1] + field, value);
    return pe.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PeSectionLookupTest,
    ::testing::Values(
        LookupCase{"the section among others", [] { return OneBlockSection().bytes; }, nullptr},
        LookupCase{"no such section",
                   [] {
                       return MakePe({{".data", {1}}}).bytes;
                   },
                   "has no section .pellion"},
        LookupCase{"names that only begin alike",
                   [] {
                       // The wanted name has exactly eight characters. One of these is a character
                       // shorter and the other differs only in the last, so a comparison of fewer
                       // than eight characters would wrongly match.
                       return MakePe({{".pellio", kBlockBytes}, {".pelliox", kBlockBytes}}).bytes;
                   },
                   "has no section .pellion"},
        LookupCase{"two such sections",
                   [] {
                       return MakePe({{".pellion", kBlockBytes}, {".pellion", kBlockBytes}}).bytes;
                   },
                   "2 sections named .pellion (expected exactly one)"},
        LookupCase{"memory beyond the raw data",
                   [] { return WithBlockEntry(kVirtualSize, test::kPeFileAlignment + 1); },
                   "has no contents in the file"},
        LookupCase{"no raw data at all", [] { return WithBlockEntry(kRawOffset, 0); },
                   "has no contents in the file"},
        LookupCase{"raw data past the end",
                   [] {
                       // The raw data starts 8 bytes before the end of the file, so 16 of the
                       // block's 24 bytes would lie outside. The next case starts at 0xFFFFFFF0,
                       // where adding 24 in 32-bit arithmetic wraps to 8 and would look like a
                       // range inside the file.
                       auto pe = OneBlockSection();
                       Put32(pe.bytes, pe.entryOffsets[1] + kRawOffset,
                             static_cast<std::uint32_t>(pe.bytes.size() - 8));
                       return pe.bytes;
                   },
                   "lies past the end of the file"},
        LookupCase{"raw data at the top of the 32-bit range",
                   [] { return WithBlockEntry(kRawOffset, 0xFFFFFFF0); },
                   "lies past the end of the file"},
        LookupCase{"an object file, not a program",
                   [] {
                       // Passing false leaves the executable flag in the COFF header clear; the
                       // section itself is present and sound.
                       return MakePe({{".pellion", kBlockBytes}}, false).bytes;
                   },
                   "not an executable program"},
        LookupCase{"a text file",
                   [] {
                       return std::vector<std::uint8_t>{'S', '0', '0', '3'};
                   },
                   "not a Windows program"},
        LookupCase{"only the two letters",
                   [] {
                       // The signature is right but the file ends before offset 0x3C, so the
                       // length must be checked before the PE header's position is read.
                       return std::vector<std::uint8_t>{'M', 'Z'};
                   },
                   "not a Windows program"},
        LookupCase{"a DOS program without a PE header",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // Offset 0x80 is where the fixture puts the "P" of the PE signature.
                       bytes[0x80] = 'N';
                       return bytes;
                   },
                   "it has no PE header"},
        LookupCase{"PE header offset past the end",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // Adding the four signature bytes to this offset in 32 bits gives 0, so a
                       // bounds check done in that width would pass.
                       Put32(bytes, 0x3C, 0xFFFFFFFC);
                       return bytes;
                   },
                   "it has no PE header"},
        LookupCase{"section count far beyond the file",
                   [] {
                       auto pe = OneBlockSection();
                       // The section count sits two bytes into the COFF header. 65535 entries of
                       // 40 bytes need about 2.6 million bytes, while the file has 2048.
                       Put16(pe.bytes, pe.fileHeaderOffset + 2, 0xFFFF);
                       return pe.bytes;
                   },
                   "section table lies past its end"},
        LookupCase{"optional header far beyond the file",
                   [] {
                       auto pe = OneBlockSection();
                       // This field is the size of the optional header, and the section table
                       // starts right behind it, so the enlarged value moves the table's start
                       // beyond the file.
                       Put16(pe.bytes, pe.fileHeaderOffset + 16, 0xFFFF);
                       return pe.bytes;
                   },
                   "section table lies past its end"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
        // Turns the description into a valid test name, "no such section" into "no_such_section".
        // Descriptions must stay distinct after this replacement, as GoogleTest requires unique
        // names. The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A name longer than a section table entry holds can never be found: asked
// for the ELF program's name, a Windows program has no such section.
TEST(PeSectionLookup, ANameLongerThanEightCharactersIsNeverFound) {
    // The fixture stores only the first eight characters, ".pellion". A lookup that cut the wanted
    // name to eight characters as well would report a match here.
    const auto pe = MakePe({{".pellion_config", kBlockBytes}});
    const SectionLookup lookup = FindUniquePeSection(pe.bytes, ".pellion_config");
    EXPECT_EQ(lookup.error, "the program has no section .pellion_config");
}

// Every prefix of a sound file: the lookup may fail, but never reads past
// the bytes it was given and never yields a range outside them.
TEST(PeSectionLookup, TruncatedFilesNeverYieldARangeOutsideThem) {
    const std::vector<std::uint8_t> whole = OneBlockSection().bytes;
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        // Each prefix gets a vector of its own with exactly that many bytes, so a memory checker
        // can notice a read past the cut. A prefix that loses only bytes behind the block may
        // still give a range, which is why success is allowed but bounded by the cut.
        const std::vector<std::uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(cut));
        const SectionLookup lookup = FindUniquePeSection(file, ".pellion");
        if (lookup.found()) {
            EXPECT_LE(lookup.range.fileOffset + lookup.range.size, cut) << cut;
        }
    }
}

// A program in miniature with the block as the program is built with it,
// `padding` bytes longer, as the linker pads a section to its alignment.
std::vector<std::uint8_t> FreshWindowsProgram(std::size_t padding = 0) {
    // Takes the block linked into this test as raw bytes, so the section has the real layout and
    // size.
    const auto* block = reinterpret_cast<const std::uint8_t*>(&ConfigBlock);
    std::vector<std::uint8_t> contents(block, block + sizeof(ConfigBlockLayout));
    contents.resize(contents.size() + padding, 0);
    return MakePe({{".text", {0x90, 0x90, 0xC3}}, {".pellion", contents}}).bytes;
}

TEST(LocateConfigBlock, TakesTheWindowsSectionWithItsAlignmentPadding) {
    struct Case {
        std::size_t padding;
        const char* error;  // nullptr: found
    };
    // The sizes in the last message differ by 16, which is the section alignment. Up to 15 extra
    // bytes can be the linker's padding; a full 16 cannot, so that size must mean a block of
    // another format.
    const Case cases[] = {
        {0, nullptr},
        {kPeSectionAlignment - 8, nullptr},  // 0x200128 bytes padded to 0x200130
        {kPeSectionAlignment - 1, nullptr},
        {kPeSectionAlignment,
         "not a pellion program of this format: its section .pellion holds 2097464 bytes, the "
         "configuration block 2097448"},
    };
    for (const Case& c : cases) {
        const auto program = FreshWindowsProgram(c.padding);
        const SectionLookup lookup = LocateConfigBlock(program);
        if (c.error == nullptr) {
            ASSERT_TRUE(lookup.found()) << c.padding << ": " << lookup.error;
            EXPECT_EQ(std::memcmp(program.data() + lookup.range.fileOffset, &ConfigBlock,
                                  sizeof(ConfigBlockLayout)),
                      0);
        } else {
            EXPECT_EQ(lookup.error, c.error) << c.padding;
        }
    }
    // A missing section is reported as a foreign program, in contrast to the wrong size above,
    // which is reported as another format.
    EXPECT_EQ(LocateConfigBlock(MakePe({{".data", {1, 2, 3}}}).bytes).error,
              "not a pellion program: the program has no section .pellion");
}

TEST(PackProgram, WritesTheFieldsIntoAWindowsProgramAndNothingElse) {
    std::vector<std::uint8_t> program = FreshWindowsProgram(kPeSectionAlignment - 8);
    // PackProgram edits the vector it is given, so a copy is kept to compare against.
    const auto before = program;
    PackRequest request;
    request.edits = {{FindBlockField("model-name"), "TRB-99W"}};
    request.emptyImage = true;
    const PackOutcome outcome = PackProgram(program, request);
    // The test stops here on an error, since the checks below only make sense for a packed
    // program.
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;

    // The block is located again in the packed bytes, which also shows that the section table
    // still leads to it.
    const SectionLookup lookup = LocateConfigBlock(program);
    ASSERT_TRUE(lookup.found());
    const std::size_t blockStart = lookup.range.fileOffset;
    const std::size_t name = blockStart + offsetof(ConfigBlockLayout, ModelName);
    // The string comparison also needs a zero right after the seven characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(program.data() + name), "TRB-99W");
    // The block itself is skipped, but the 8 padding bytes behind it in the same section are
    // compared too. ASSERT ends the loop at the first changed byte, so one misplaced write does
    // not print a message for every byte.
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (i >= blockStart && i < blockStart + sizeof(ConfigBlockLayout)) continue;
        ASSERT_EQ(program[i], before[i]) << "byte " << i << " outside the block changed";
    }
}

}  // namespace
}  // namespace pellion
