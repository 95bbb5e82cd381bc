/*
 * Builds a small PE32+ file in one byte vector and records where its headers and raw data landed.
 * MakePe first computes the whole layout, then allocates the zeroed file, and only then writes the
 * fields, since Put16 and Put32 write into existing bytes and never grow the vector. Tests reuse
 * the two writers with the recorded offsets to damage single fields.
 */
#include "pack/pe_fixture.h"

#include <algorithm>

namespace pellion::test {
namespace {

constexpr std::size_t kSignatureOffset = 0x80;  // behind a DOS header and a little stub room
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kOptionalHeaderSize = 0xF0;  // PE32+
constexpr std::size_t kSectionEntrySize = 40;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kInitialisedReadWriteData = 0xC0000040;

// Rounds up to a multiple of the alignment: 24 becomes 0x200 for an alignment of 0x200, while 0
// and exact multiples stay as they are.
std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// The index is unchecked, so offset + 1 must lie inside the vector.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    Put16(bytes, offset, static_cast<std::uint16_t>(value));
    Put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

PeFixture MakePe(const std::vector<PeFixtureSection>& sections, bool executable) {
    PeFixture pe;
    pe.fileHeaderOffset = kSignatureOffset + 4;
    const std::size_t optional = pe.fileHeaderOffset + kFileHeaderSize;
    const std::size_t table = optional + kOptionalHeaderSize;
    // For three sections the table starts at 0x188 and takes 0x78 bytes, so raw data begins at
    // exactly 0x200. Three small sections then lie at 0x200, 0x400 and 0x600, and the file ends at
    // 0x800.
    std::size_t raw = AlignUp(table + sections.size() * kSectionEntrySize, kPeFileAlignment);
    for (const auto& section : sections) {
        pe.contentOffsets.push_back(raw);
        raw += AlignUp(section.contents.size(), kPeFileAlignment);
    }
    pe.bytes.assign(raw, 0);
    auto& b = pe.bytes;

    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kSignatureOffset);
    // The count is explicit because the signature contains zero bytes, at which a string copy
    // would stop.
    std::copy_n("PE\0\0", 4, b.begin() + kSignatureOffset);
    Put16(b, pe.fileHeaderOffset, kMachineAmd64);
    Put16(b, pe.fileHeaderOffset + 2, static_cast<std::uint16_t>(sections.size()));
    Put16(b, pe.fileHeaderOffset + 16, kOptionalHeaderSize);
    Put16(b, pe.fileHeaderOffset + 18, executable ? kExecutableImage : 0);
    Put16(b, optional, kOptionalMagicPe32Plus);

    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& section = sections[i];
        const std::size_t entry = table + i * kSectionEntrySize;
        pe.entryOffsets.push_back(entry);
        // A name of eight characters fills the field with no terminating zero, a shorter one keeps
        // the zeros already there, and a longer one is cut.
        std::copy_n(section.name.begin(), std::min<std::size_t>(section.name.size(), 8),
                    b.begin() + entry);
        const auto size = static_cast<std::uint32_t>(section.contents.size());
        Put32(b, entry + 8, section.virtualSize != 0 ? section.virtualSize : size);
        Put32(b, entry + 12, static_cast<std::uint32_t>((i + 1) * kSectionAlignment));
        Put32(b, entry + 16, static_cast<std::uint32_t>(AlignUp(size, kPeFileAlignment)));
        Put32(b, entry + 20, static_cast<std::uint32_t>(pe.contentOffsets[i]));
        Put32(b, entry + 36, kInitialisedReadWriteData);
        std::copy(section.contents.begin(), section.contents.end(),
                  b.begin() + static_cast<std::ptrdiff_t>(pe.contentOffsets[i]));
    }
    return pe;
}

}  // namespace pellion::test
