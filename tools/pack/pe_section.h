// Finds a named section in the bytes of a Windows program file (PE: a DOS
// stub, the "PE" signature, the COFF header and its section table). As with
// ELF, every field is checked against the file's size before it is used.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "section_lookup.h"

namespace pellion {

// The file begins like a Windows program ("MZ").
bool LooksLikePeProgram(std::span<const std::uint8_t> file);

// The one section called `name` (at most 8 characters: the longest name a
// section table entry of an image holds) whose whole contents lie in the
// file. Its size is the section's virtual size: what the program sees in
// memory. Accepts executable images of any machine; refuses anything else, a
// file without such a section and one with more than one.
SectionLookup FindUniquePeSection(std::span<const std::uint8_t> file, std::string_view name);

}  // namespace pellion
