/*
 * Builds a minimal ELF image in a byte vector for either file class. The parts are laid down in
 * file order: room for the header, the section contents, the section names, padding, and then the
 * section table. The header is filled in last, because the table's offset and entry count are
 * known only then. The offsets noted on the way let tests damage chosen fields afterwards.
 */
#include "pack/elf_fixture.h"

#include <elf.h>

#include <cstring>

namespace pellion::test {
namespace {

template <typename Ehdr, typename Shdr>
ElfFixture Build(const std::vector<FixtureSection>& sections, unsigned char elfClass) {
    ElfFixture fixture;
    std::vector<std::uint8_t>& out = fixture.bytes;
    out.resize(sizeof(Ehdr));

    // The leading zero byte makes name offset 0 the empty name, which the null section uses. With
    // .data and .pellion_config the names start at 1 and 7, and .shstrtab at 23.
    std::string names(1, '\0');
    std::vector<std::size_t> nameOffsets;
    for (const FixtureSection& section : sections) {
        nameOffsets.push_back(names.size());
        names += section.name;
        names += '\0';
    }
    const std::size_t shstrtabName = names.size();
    names += ".shstrtab";
    names += '\0';

    for (const FixtureSection& section : sections) {
        // Noted before anything is appended, so a SHT_NOBITS section gets the offset at which the
        // next stored bytes begin.
        fixture.contentOffsets.push_back(out.size());
        if (section.type != SHT_NOBITS)
            out.insert(out.end(), section.contents.begin(), section.contents.end());
    }
    const std::size_t namesOffset = out.size();
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 8 != 0) out.push_back(0);

    fixture.sectionTableOffset = out.size();
    fixture.sectionEntrySize = sizeof(Shdr);
    // Two entries more than requested: the null entry that ELF wants at index 0, and the name
    // table at the end. Requested section i is therefore entry i + 1.
    std::vector<Shdr> table(sections.size() + 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Shdr& entry = table[i + 1];
        entry.sh_name = static_cast<std::uint32_t>(nameOffsets[i]);
        entry.sh_type = sections[i].type;
        entry.sh_flags = SHF_ALLOC | SHF_WRITE;
        entry.sh_offset = fixture.contentOffsets[i];
        entry.sh_size = sections[i].contents.size();
    }
    Shdr& namesEntry = table.back();
    namesEntry.sh_name = static_cast<std::uint32_t>(shstrtabName);
    namesEntry.sh_type = SHT_STRTAB;
    namesEntry.sh_offset = namesOffset;
    namesEntry.sh_size = names.size();
    const auto* tableBytes = reinterpret_cast<const std::uint8_t*>(table.data());
    out.insert(out.end(), tableBytes, tableBytes + table.size() * sizeof(Shdr));

    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shoff = fixture.sectionTableOffset;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = static_cast<std::uint16_t>(table.size());
    // The name table is the last entry, so its index is the count less one.
    header.e_shstrndx = static_cast<std::uint16_t>(table.size() - 1);
    std::memcpy(out.data(), &header, sizeof header);
    return fixture;
}

}  // namespace

ElfFixture MakeElf(const std::vector<FixtureSection>& sections, bool elf64) {
    return elf64 ? Build<Elf64_Ehdr, Elf64_Shdr>(sections, ELFCLASS64)
                 : Build<Elf32_Ehdr, Elf32_Shdr>(sections, ELFCLASS32);
}

}  // namespace pellion::test
