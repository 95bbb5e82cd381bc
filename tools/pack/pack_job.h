// One packing: the configuration block found in a program file's bytes, the
// requested fields written into it, an S-record image imported into its store
// with the flash range the packed block carries, and the block written back
// into the bytes. Nothing is changed unless every step succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block_fields.h"
#include "elf_section.h"
#include "pe_section.h"

namespace pellion {

// Where the program keeps its configuration block (block/config_block.cpp):
// a Windows (PE) image's section names hold at most 8 characters.
inline constexpr std::string_view kConfigSectionName = ".pellion_config";
inline constexpr std::string_view kPeConfigSectionName = ".pellion";
// The linker pads a PE section to its 16-byte alignment.
inline constexpr std::size_t kPeSectionAlignment = 16;

struct FieldEdit {
    const BlockField* field = nullptr;
    std::optional<std::string> value;  // nothing: write the field's placeholder
};

struct PackRequest {
    std::vector<FieldEdit> edits;          // applied in order
    std::optional<std::string> imagePath;  // S-record file for the image store
    bool emptyImage = false;               // store 0xFF throughout: a copy without firmware
    std::optional<std::uint64_t> seed;     // for a repeatable key and filler
};

struct PackOutcome {
    std::string error;                         // empty on success
    std::unique_ptr<ConfigBlockLayout> block;  // the packed block
    std::uint32_t flashStart = 0;              // the range the packed block carries
    std::uint32_t flashEnd = 0;
};

// The configuration block's section of an ELF or a Windows program: exactly
// one, exactly the block's size (a Windows one with its alignment padding).
SectionLookup LocateConfigBlock(std::span<const std::uint8_t> program);

// The flash range the program takes from `block` at start: each address text
// not beginning with '&' read as six hex characters; otherwise 0 for the
// start and the stored FlashEndValue for the end.
std::pair<std::uint32_t, std::uint32_t> CarriedFlashRange(const ConfigBlockLayout& block);

// Packs `program` (the bytes of a program file) in place.
PackOutcome PackProgram(std::vector<std::uint8_t>& program, const PackRequest& request);

}  // namespace pellion
