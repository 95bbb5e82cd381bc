/*
 * Walks an ELF file's header, section table and section names to find the one section with a given
 * name. FindUniqueSection checks the identification bytes and picks the 32- or 64-bit structures;
 * FindIn then does the same walk for either. Headers are copied out of the buffer by ReadAt, and
 * offsets taken from the file are checked before use. The result is a range of file bytes or an
 * error text.
 */
#include "elf_section.h"

#include <elf.h>

#include <cstring>
#include <type_traits>

namespace pellion {
namespace {

// Copies a T from `offset` when it lies wholly inside the file.
template <typename T>
bool ReadAt(std::span<const std::uint8_t> file, std::uint64_t offset, T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Testing the offset first keeps the subtraction from wrapping; offset + sizeof(T) could
    // overflow for a huge offset in a damaged file.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    // A copy, not a cast, because a structure may sit at an offset that does not suit its
    // alignment.
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

bool InsideFile(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
}

SectionLookup Failure(std::string text) {
    return {{}, std::move(text)};
}

// The 32- and 64-bit structures use the same member names, so one body serves both; offsets are
// widened to 64 bits before arithmetic.
template <typename Ehdr, typename Shdr>
SectionLookup FindIn(std::span<const std::uint8_t> file, std::string_view name) {
    Ehdr header;
    if (!ReadAt(file, 0, header)) return Failure("the file is too short for an ELF header");
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return Failure("the file is an ELF file but not an executable program");
    if (header.e_shoff == 0) return Failure("the program has no section table");
    // Larger entries are accepted, since the file's own entry size is used as the stride. The test
    // also rules out zero, by which the count check below would otherwise divide.
    if (header.e_shentsize < sizeof(Shdr))
        return Failure("the program's section table has entries of an unknown size");

    const auto sectionAt = [&](std::uint64_t index, Shdr& section) {
        return ReadAt(file, header.e_shoff + index * header.e_shentsize, section);
    };
    // Counts or indexes that do not fit the header's 16-bit fields are kept in
    // the first section table entry.
    Shdr first;
    if (!sectionAt(0, first)) return Failure("the program's section table lies past its end");
    const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t namesIndex =
        header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // The product can wrap when the count comes from a 64-bit sh_size, and could then look small
    // enough; the division catches that case.
    if (!InsideFile(file, header.e_shoff, count * header.e_shentsize) ||
        count > file.size() / header.e_shentsize)
        return Failure("the program's section table lies past its end");

    Shdr names;
    if (namesIndex == SHN_UNDEF || namesIndex >= count || !sectionAt(namesIndex, names) ||
        names.sh_type == SHT_NOBITS || !InsideFile(file, names.sh_offset, names.sh_size))
        return Failure("the program's section names cannot be read");
    // A name offset outside the string table gives an empty name. The length is bounded by the
    // table's end, so a name without a terminator stops there.
    const auto nameOf = [&](const Shdr& section) -> std::string_view {
        if (section.sh_name >= names.sh_size) return {};
        const auto* start =
            reinterpret_cast<const char*>(file.data() + names.sh_offset) + section.sh_name;
        const std::size_t room = names.sh_size - section.sh_name;
        return {start, strnlen(start, room)};
    };

    std::size_t matches = 0;
    Shdr match{};
    // Entry 0 is reserved and never describes a real section.
    for (std::uint64_t index = 1; index < count; ++index) {
        Shdr section;
        if (!sectionAt(index, section)) return Failure("the program's section table is damaged");
        if (nameOf(section) != name) continue;
        ++matches;
        // Holds the last match, which is used only once the count has proved to be one.
        match = section;
    }
    const std::string quoted = "section " + std::string(name);
    if (matches == 0) return Failure("the program has no " + quoted);
    if (matches > 1)
        return Failure("the program has " + std::to_string(matches) + " sections named " +
                       std::string(name) + " (expected exactly one)");
    if (match.sh_type == SHT_NOBITS)
        return Failure("the program's " + quoted + " has no contents in the file");
    if (!InsideFile(file, match.sh_offset, match.sh_size))
        return Failure("the program's " + quoted + " lies past the end of the file");
    // The casts lose nothing, even with a 32-bit size_t, because the range was just shown to lie
    // inside the file.
    return {{static_cast<std::size_t>(match.sh_offset), static_cast<std::size_t>(match.sh_size)},
            {}};
}

}  // namespace

SectionLookup FindUniqueSection(std::span<const std::uint8_t> file, std::string_view name) {
    // The length test comes first so that the identification bytes indexed below exist.
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return Failure("the file is not an ELF program");
    if (file[EI_DATA] != ELFDATA2LSB)
        return Failure("the program is not little-endian, as the block's numbers are");
    switch (file[EI_CLASS]) {
        case ELFCLASS64:
            return FindIn<Elf64_Ehdr, Elf64_Shdr>(file, name);
        case ELFCLASS32:
            return FindIn<Elf32_Ehdr, Elf32_Shdr>(file, name);
        default:
            return Failure("the ELF file has an unknown class");
    }
}

}  // namespace pellion
