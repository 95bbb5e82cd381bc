/*
 * Packs a program held in memory. PackProgram locates the block, copies it out, applies the edits,
 * works out the flash range from the edited fields, fills the image store and copies the block
 * back over the same bytes. All work happens on the copy, so an early return leaves the program's
 * bytes as they were. LocateConfigBlock and CarriedFlashRange also serve the report that writes
 * nothing.
 */
#include "pack_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "block/flash_range.h"
#include "image/random_filler.h"
#include "image/srecord_import.h"

namespace pellion {
namespace {

// Six is a minimum width: a 32-bit value may print as eight digits, which the buffer still holds.
std::string Hex6(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

std::string ImportImage(ConfigBlockLayout& block, const std::string& path, std::uint32_t flashStart,
                        std::uint32_t flashEnd, const std::optional<std::uint64_t>& seed) {
    // Presence decides, not the value, so a seed of 0 counts as given.
    RandomFiller random = seed ? RandomFiller(*seed) : RandomFiller();
    const ImportResult result = ImportSRecordsInto(
        ImageStoreSpan(block.ImageStore, kImageStoreSize), path, flashStart, flashEnd, random);
    // A copy that carries no firmware is made on purpose (--empty-image), not
    // from a file that gives none.
    return ImportRefusalText(path, result, flashStart, flashEnd);
}

}  // namespace

SectionLookup LocateConfigBlock(std::span<const std::uint8_t> program) {
    // The container format selects the section name, the finder and the allowed padding together.
    const bool windows = LooksLikePeProgram(program);
    const std::string_view name = windows ? kPeConfigSectionName : kConfigSectionName;
    SectionLookup lookup =
        windows ? FindUniquePeSection(program, name) : FindUniqueSection(program, name);
    const std::size_t padding = windows ? kPeSectionAlignment - 1 : 0;
    // pack_main.cpp recognises both messages by their opening "not a pellion program" and puts the
    // input path in front, so keep that wording in step. The size is compared for "too small"
    // first, or the subtraction would wrap. A Windows section may exceed the block by 0 to 15
    // bytes, an ELF section by none.
    if (!lookup.found()) {
        lookup.error = "not a pellion program: " + lookup.error;
    } else if (lookup.range.size < sizeof(ConfigBlockLayout) ||
               lookup.range.size - sizeof(ConfigBlockLayout) > padding) {
        lookup.error = "not a pellion program of this format: its section " + std::string(name) +
                       " holds " + std::to_string(lookup.range.size) +
                       " bytes, the configuration block " +
                       std::to_string(sizeof(ConfigBlockLayout));
    }
    return lookup;
}

std::pair<std::uint32_t, std::uint32_t> CarriedFlashRange(const ConfigBlockLayout& block) {
    // As the program reads them at start: an unset start is 0, an unset end
    // keeps the block's stored number.
    return {FlashStartFromText(block).value_or(0),
            FlashEndFromText(block).value_or(block.FlashEndValue)};
}

PackOutcome PackProgram(std::vector<std::uint8_t>& program, const PackRequest& request) {
    PackOutcome outcome;
    const SectionLookup lookup = LocateConfigBlock(program);
    if (!lookup.found()) {
        outcome.error = lookup.error;
        return outcome;
    }
    auto block = std::make_unique<ConfigBlockLayout>();
    std::memcpy(block.get(), program.data() + lookup.range.fileOffset, sizeof(ConfigBlockLayout));

    // Later edits overwrite earlier ones to the same slot. Each edit must carry a non-null field,
    // as it is dereferenced untested.
    for (const FieldEdit& edit : request.edits) {
        const std::string error = edit.value ? SetBlockField(*block, *edit.field, *edit.value)
                                             : UnsetBlockField(*block, *edit.field);
        if (!error.empty()) {
            outcome.error = error;
            return outcome;
        }
    }

    // Read after the edits, so an address set in this run already governs the import.
    const auto [flashStart, flashEnd] = CarriedFlashRange(*block);
    // Equal ends count as empty too. The test applies even when no image is imported.
    if (flashStart >= flashEnd) {
        outcome.error = "the flash range " + Hex6(flashStart) + " - " + Hex6(flashEnd) +
                        " is empty (the end is exclusive)";
        return outcome;
    }
    // With neither option the store keeps what the program already carried. If both were set the
    // path would win, but ParsePackOptions refuses that pair.
    if (request.imagePath) {
        outcome.error = ImportImage(*block, *request.imagePath, flashStart, flashEnd, request.seed);
        if (!outcome.error.empty()) return outcome;
    } else if (request.emptyImage) {
        std::ranges::fill(block->ImageStore, kEmptyByte);
    }

    // The first change to the caller's bytes, made once nothing can fail any more; the size stays
    // the same.
    std::memcpy(program.data() + lookup.range.fileOffset, block.get(), sizeof(ConfigBlockLayout));
    outcome.block = std::move(block);
    outcome.flashStart = flashStart;
    outcome.flashEnd = flashEnd;
    return outcome;
}

}  // namespace pellion
