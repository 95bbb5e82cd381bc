// Finds a named section in the bytes of an ELF program file. Everything read
// from the file is checked against its size first: a truncated or damaged
// file gives an error, never a read past the buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "section_lookup.h"

namespace pellion {

// The one section called `name` with contents in the file (not a bss-like
// section). Accepts little-endian ELF executables and shared objects, 32 and
// 64 bit; refuses anything else, a file without such a section and one with
// more than one.
SectionLookup FindUniqueSection(std::span<const std::uint8_t> file, std::string_view name);

}  // namespace pellion
