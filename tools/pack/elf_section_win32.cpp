// The Windows build of pellion-pack packs Windows programs only: the ELF
// reader is written against the C library's <elf.h>, which mingw-w64 lacks.
// A Linux program is packed with the Linux build.
#include "elf_section.h"

#include <cstring>

namespace pellion {

SectionLookup FindUniqueSection(std::span<const std::uint8_t> file, std::string_view) {
    constexpr char kElfMagic[] = {0x7F, 'E', 'L', 'F'};
    if (file.size() >= sizeof kElfMagic &&
        std::memcmp(file.data(), kElfMagic, sizeof kElfMagic) == 0)
        return {{}, "the file is a Linux (ELF) program: pack it with the Linux pellion-pack"};
    return {{}, "the file is not a Windows program"};
}

}  // namespace pellion
