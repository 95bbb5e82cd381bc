// Small Windows (PE) program files built in memory, for the section lookup
// and the packing logic: a DOS header, the PE signature, a COFF header, an
// empty optional header, the section table and the sections' raw data,
// nothing else. Fields can be damaged afterwards through the offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellion::test {

struct PeFixtureSection {
    std::string name;  // at most 8 characters are stored
    std::vector<std::uint8_t> contents;
    std::uint32_t virtualSize = 0;  // 0: the contents' size
};

struct PeFixture {
    std::vector<std::uint8_t> bytes;
    std::size_t fileHeaderOffset = 0;         // the COFF header, after "PE\0\0"
    std::vector<std::size_t> entryOffsets;    // per section: its section table entry
    std::vector<std::size_t> contentOffsets;  // per section: its raw data
};

inline constexpr std::size_t kPeFileAlignment = 0x200;  // raw data starts and ends on it

// An x86-64 executable image (an object file when `executable` is false).
PeFixture MakePe(const std::vector<PeFixtureSection>& sections, bool executable = true);

// Writes a 16- or 32-bit little-endian field.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace pellion::test
