// Small ELF files built in memory, for the section lookup and the packing
// logic: a header, a section-name table and the sections asked for, nothing
// else. Fields can be damaged afterwards through the returned offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellion::test {

struct FixtureSection {
    std::string name;
    std::vector<std::uint8_t> contents;
    std::uint32_t type = 1;  // SHT_PROGBITS; 8 (SHT_NOBITS) stores no contents
};

struct ElfFixture {
    std::vector<std::uint8_t> bytes;
    std::size_t sectionTableOffset = 0;
    std::size_t sectionEntrySize = 0;
    std::vector<std::size_t> contentOffsets;  // per requested section, in order
};

// An ELF64 (or ELF32) little-endian executable with the given sections.
ElfFixture MakeElf(const std::vector<FixtureSection>& sections, bool elf64 = true);

}  // namespace pellion::test
