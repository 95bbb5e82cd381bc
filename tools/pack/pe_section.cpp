/*
 * Turns the bytes of a PE file into the file offset and size of one section, or into a message
 * saying why not. The walk goes from the DOS header to the signature, the file header, the section
 * table and the matching entry. Later positions come from fields read earlier, so the range checks
 * must stay ahead of the reads they cover. Nothing is kept between calls, and the file is only
 * read.
 */
#include "pe_section.h"

#include <algorithm>
#include <cstring>

namespace pellion {
namespace {

// The PE/COFF layout, as the format's documentation gives it.
constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderOffsetField = 0x3C;  // e_lfanew: where "PE\0\0" is
constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionCountField = 2;  // within the file header
constexpr std::size_t kOptionalHeaderSizeField = 16;
constexpr std::size_t kCharacteristicsField = 18;
constexpr std::uint16_t kExecutableImage = 0x0002;  // IMAGE_FILE_EXECUTABLE_IMAGE
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionNameSize = 8;
constexpr std::size_t kVirtualSizeField = 8;  // within a section header
constexpr std::size_t kRawSizeField = 16;
constexpr std::size_t kRawOffsetField = 20;

// Subtracting, instead of adding offset and size, means that huge values cannot wrap round. With
// 100 bytes, offset 90 and size 20, the room left is 10, so the answer is false.
bool InsideFile(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
}

// Little-endian fields; the caller has checked that they lie in the file.
std::uint16_t Read16(std::span<const std::uint8_t> file, std::size_t offset) {
    return static_cast<std::uint16_t>(file[offset] | file[offset + 1] << 8);
}
std::uint32_t Read32(std::span<const std::uint8_t> file, std::size_t offset) {
    // The cast keeps the shift unsigned; in a signed int a high half of 0x8000 or more would reach
    // the sign bit.
    return static_cast<std::uint32_t>(Read16(file, offset)) |
           static_cast<std::uint32_t>(Read16(file, offset + 2)) << 16;
}

SectionLookup Failure(std::string text) {
    return {{}, std::move(text)};
}

}  // namespace

bool LooksLikePeProgram(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

SectionLookup FindUniquePeSection(std::span<const std::uint8_t> file, std::string_view name) {
    if (!LooksLikePeProgram(file) || file.size() < kDosHeaderSize)
        return Failure("the file is not a Windows program");
    const std::size_t signature = Read32(file, kNewHeaderOffsetField);
    if (!InsideFile(file, signature, kSignatureSize + kFileHeaderSize) ||
        std::memcmp(file.data() + signature, "PE\0\0", kSignatureSize) != 0)
        return Failure("the file is not a Windows program: it has no PE header");
    const std::size_t header = signature + kSignatureSize;
    if ((Read16(file, header + kCharacteristicsField) & kExecutableImage) == 0)
        return Failure("the file is a Windows object file, not an executable program");

    const std::size_t count = Read16(file, header + kSectionCountField);
    // The optional header's length varies, so the table is found through the stored length. With
    // the signature at 0x80 and a length of 0xF0, the table starts at 0x84 + 0x14 + 0xF0 = 0x188.
    const std::size_t table =
        header + kFileHeaderSize + Read16(file, header + kOptionalHeaderSizeField);
    if (!InsideFile(file, table, static_cast<std::uint64_t>(count) * kSectionHeaderSize))
        return Failure("the program's section table lies past its end");

    // A name of up to 8 characters fills the field, padded with NULs.
    char wanted[kSectionNameSize] = {};
    // The copy below cuts a longer name to 8 characters; without this flag it would match a
    // section that has just that beginning.
    const bool nameFits = name.size() <= kSectionNameSize;
    std::copy_n(name.data(), std::min(name.size(), kSectionNameSize), wanted);

    std::size_t matches = 0;
    std::size_t match = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t entry = table + index * kSectionHeaderSize;
        if (!nameFits || std::memcmp(file.data() + entry, wanted, kSectionNameSize) != 0) continue;
        ++matches;
        match = entry;
    }
    const std::string quoted = "section " + std::string(name);
    if (matches == 0) return Failure("the program has no " + quoted);
    if (matches > 1)
        return Failure("the program has " + std::to_string(matches) + " sections named " +
                       std::string(name) + " (expected exactly one)");

    const std::uint32_t virtualSize = Read32(file, match + kVirtualSizeField);
    const std::uint32_t rawSize = Read32(file, match + kRawSizeField);
    const std::uint32_t rawOffset = Read32(file, match + kRawOffsetField);
    // An image's raw data is padded to the file alignment; what lies beyond
    // the raw data (virtual size larger) is zero-filled memory, not the file's.
    const std::uint32_t size = virtualSize != 0 ? virtualSize : rawSize;
    // A virtual size of 0x1234 with 0x1400 raw bytes passes and gives 0x1234; 0x3000 with the same
    // raw bytes is refused, as part of it would not be in the file.
    if (rawOffset == 0 || rawSize < size)
        return Failure("the program's " + quoted + " has no contents in the file");
    if (!InsideFile(file, rawOffset, size))
        return Failure("the program's " + quoted + " lies past the end of the file");
    return {{rawOffset, size}, {}};
}

}  // namespace pellion
