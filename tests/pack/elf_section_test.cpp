/*
 * Tests how the configuration block's section is found inside a program file. Most files are small
 * ELF images from MakeElf, some with a single field overwritten, and FindUniqueSection must return
 * the section's range or an error that says what is wrong. Further tests cut a sound file at each
 * length, and look up the block through LocateConfigBlock, which also compares the section's size
 * with the block layout. Errors are matched by a part of their text, so those phrases must stay in
 * step with the lookup.
 */
#include "elf_section.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "block/config_block.h"
#include "pack/elf_fixture.h"
#include "pack_job.h"

namespace pellion {
namespace {

using test::ElfFixture;
using test::MakeElf;

const std::vector<std::uint8_t> kBlockBytes(16, 0xAB);

// The wanted section is the second one requested, which makes it entry 2 of the section table
// after the null entry and .data; the cases that damage its entry count on this order.
ElfFixture OneBlockSection(bool elf64 = true) {
    return MakeElf({{".data", {1, 2, 3}}, {".pellion_config", kBlockBytes}}, elf64);
}

// Copies the value in the host's byte order and with exactly the width of T, so T must match the
// field's size. The copy also works at unaligned offsets. There is no bounds check: the offset
// must leave room for the whole value.
template <typename T>
void Poke(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

struct LookupCase {
    const char* what;
    // Called inside the test body, so each file is built when its case runs.
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;  // part of the expected error; nullptr: found
};

// GoogleTest finds this by name and uses it to show a case by its description; without it the
// parameter would be printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.what;
}

class SectionLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SectionLookupTest, FindsTheOneSectionOrSaysWhyNot) {
    const LookupCase& c = GetParam();
    const std::vector<std::uint8_t> file = c.make();
    const SectionLookup lookup = FindUniqueSection(file, ".pellion_config");
    if (c.error == nullptr) {
        // These are assertions that stop the test, in this order: the range means something only
        // when the section was found, and the comparison below may read the file only once size
        // and end are known to be in bounds.
        ASSERT_TRUE(lookup.found()) << c.what << ": " << lookup.error;
        ASSERT_EQ(lookup.range.size, kBlockBytes.size()) << c.what;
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

INSTANTIATE_TEST_SUITE_P(
    Files, SectionLookupTest,
    ::testing::Values(
        LookupCase{"ELF64 with the section", [] { return OneBlockSection().bytes; }, nullptr},
        LookupCase{"ELF32 with the section", [] { return OneBlockSection(false).bytes; }, nullptr},
        LookupCase{"executable rather than shared object",
                   [] {
                       // The fixture is marked ET_DYN, as position-independent programs are; this
                       // shows that a program linked to a fixed address is accepted as well.
                       auto bytes = OneBlockSection().bytes;
                       Poke<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_type), ET_EXEC);
                       return bytes;
                   },
                   nullptr},
        LookupCase{"no such section",
                   [] {
                       return MakeElf({{".data", {1}}}).bytes;
                   },
                   "has no section .pellion_config"},
        LookupCase{"names that only begin or end alike",
                   [] {
                       // One name has a character too many, one lacks its last, and one has a
                       // letter in front. A comparison of only the beginning or only the end would
                       // accept one of them.
                       return MakeElf({{".pellion_config2", kBlockBytes},
                                       {".pellion_confi", kBlockBytes},
                                       {"x.pellion_config", kBlockBytes}})
                           .bytes;
                   },
                   "has no section .pellion_config"},
        LookupCase{"two such sections",
                   [] {
                       return MakeElf({{".pellion_config", kBlockBytes},
                                       {".pellion_config", kBlockBytes}})
                           .bytes;
                   },
                   "2 sections named .pellion_config (expected exactly one)"},
        LookupCase{"section without contents in the file",
                   [] {
                       return MakeElf({{".pellion_config", kBlockBytes, SHT_NOBITS}}).bytes;
                   },
                   "has no contents in the file"},
        LookupCase{"section contents past the end",
                   [] {
                       auto f = OneBlockSection();
                       const std::size_t entry = f.sectionTableOffset + 2 * f.sectionEntrySize;
                       // The section holds 16 bytes but now starts 8 bytes before the end of the
                       // file, so half of it would lie outside.
                       Poke<std::uint64_t>(f.bytes, entry + offsetof(Elf64_Shdr, sh_offset),
                                           f.bytes.size() - 8);
                       return f.bytes;
                   },
                   "lies past the end of the file"},
        LookupCase{"size so large that offset + size wraps",
                   [] {
                       auto f = OneBlockSection();
                       const std::size_t entry = f.sectionTableOffset + 2 * f.sectionEntrySize;
                       // The contents start at 67, after the 64-byte header and the 3 bytes of
                       // .data. Adding a size of 2^64 - 1 wraps to 66, which looks as if it were
                       // inside the file, so a check on the plain sum would pass.
                       Poke<std::uint64_t>(f.bytes, entry + offsetof(Elf64_Shdr, sh_size),
                                           ~std::uint64_t{0});
                       return f.bytes;
                   },
                   "lies past the end of the file"},
        LookupCase{"a text file",
                   [] {
                       return std::vector<std::uint8_t>{'S', '0', '0', '3'};
                   },
                   "not an ELF program"},
        LookupCase{"an empty file", [] { return std::vector<std::uint8_t>{}; },
                   "not an ELF program"},
        LookupCase{"big-endian",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // Only the marker changes; the other fields stay little-endian, so the
                       // refusal has to come from the marker itself.
                       bytes[EI_DATA] = ELFDATA2MSB;
                       return bytes;
                   },
                   "not little-endian"},
        LookupCase{"object file, not a program",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       Poke<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_type), ET_REL);
                       return bytes;
                   },
                   "not an executable program"},
        LookupCase{"section names index out of range",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // The table has four entries: null, .data, .pellion_config and .shstrtab.
                       // Index 99 names none of them.
                       Poke<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_shstrndx), 99);
                       return bytes;
                   },
                   "section names cannot be read"},
        LookupCase{"section table past the end",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // The offset is 2^64 - 17. Adding the table's 4 entries of 64 bytes wraps
                       // to 239, inside this 376-byte file, so the bound must hold without
                       // trusting the sum.
                       Poke<std::uint64_t>(bytes, offsetof(Elf64_Ehdr, e_shoff),
                                           ~std::uint64_t{0} - 16);
                       return bytes;
                   },
                   "section table lies past its end"},
        LookupCase{"section count far beyond the file",
                   [] {
                       auto bytes = OneBlockSection().bytes;
                       // 0xFFF0 entries of 64 bytes would need over 4 million bytes, while the
                       // offset itself is still good.
                       Poke<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_shnum), 0xFFF0);
                       return bytes;
                   },
                   "section table lies past its end"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "a text file"
        // becomes a_text_file. Descriptions must stay different after this replacement, because
        // duplicate names are refused.
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Every prefix of a sound file: the lookup may fail, but never reads past
// the bytes it was given and never yields a range outside them.
TEST(SectionLookup, TruncatedFilesNeverYieldARangeOutsideThem) {
    for (const bool elf64 : {true, false}) {
        const std::vector<std::uint8_t> whole = OneBlockSection(elf64).bytes;
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            // A copy of exactly the cut length, rather than a view into the whole file, so a
            // memory checker can notice a read past the end.
            const std::vector<std::uint8_t> file(whole.begin(),
                                                 whole.begin() + static_cast<long>(cut));
            const SectionLookup lookup = FindUniqueSection(file, ".pellion_config");
            if (lookup.found()) {
                EXPECT_LE(lookup.range.fileOffset + lookup.range.size, cut)
                    << "elf64=" << elf64 << " cut=" << cut;
            }
        }
    }
}

// The block as the linker placed it: this test program carries it too.
TEST(SectionLookup, FindsTheBlockInABuiltProgram) {
    // On Linux this path is the file of the running process, so the test sees a real linked
    // program.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    // The extra parentheses keep the line from being parsed as the declaration of a function.
    const std::vector<std::uint8_t> program((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    const SectionLookup lookup = LocateConfigBlock(program);
    ASSERT_TRUE(lookup.found()) << lookup.error;
    ASSERT_EQ(lookup.range.size, sizeof(ConfigBlockLayout));
    const auto* inFile = program.data() + lookup.range.fileOffset;
    // The file is compared with the block in memory, which holds as long as nothing in this
    // process has changed ConfigBlock. The first field sits at offset 0, and ModelName checks a
    // place further in.
    EXPECT_EQ(
        std::memcmp(inFile, ConfigBlock.UsbDriverPattern, sizeof ConfigBlock.UsbDriverPattern), 0);
    EXPECT_EQ(std::memcmp(inFile + offsetof(ConfigBlockLayout, ModelName), ConfigBlock.ModelName,
                          sizeof ConfigBlock.ModelName),
              0);
}

TEST(SectionLookup, ASectionOfAnotherSizeIsNotThisProgramsBlock) {
    // The section has the right name but only the fixture's 16 bytes. The number 2097448 in the
    // expected text is the size of ConfigBlockLayout, so it has to follow a change of the layout.
    const SectionLookup lookup = LocateConfigBlock(OneBlockSection().bytes);
    EXPECT_FALSE(lookup.found());
    EXPECT_NE(lookup.error.find("holds 16 bytes, the configuration block 2097448"),
              std::string::npos)
        << lookup.error;
}

}  // namespace
}  // namespace pellion
