// What a copy of the program carries: every field of its configuration block,
// the flash range, the mode flags in words and the firmware image with a
// checksum of the bytes the write procedure would send. Release engineers
// compare this with what they packed (pellion --info, pellion-pack).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "block/config_block.h"
#include "config/command_line.h"
#include "image/image_store.h"
#include "image/written_chunks.h"

namespace pellion {

// The report's first lines for a copy whose image store holds no image.
inline constexpr const char* kNoImageInCopy =
    "No firmware image in this copy: an update would have nothing to write. Give\n"
    "the release's S-record file to pellion with --firmware=FILE, or pack it into\n"
    "a copy with pellion-pack --image FILE.";

struct CopyInfo {
    std::string text;        // the report, one "name: value" per line
    bool imageSound = true;  // false when the image store's chain is damaged
};

// The report for `block` with `flashStartValue` as the start of the flash
// range (it lives outside the block). The image part lists every block of
// the chain and the CRC-32 of the chunks the write procedure would send: the
// descrambled 128-byte chunks of all blocks in chain order, leaving out the
// chunks outside the flash range and those from 0x1000000 on.
CopyInfo RenderCopyInfo(const ConfigBlockLayout& block, std::uint32_t flashStartValue);
// The same with the image taken from `store` instead of the block's own.
CopyInfo RenderCopyInfo(const ConfigBlockLayout& block, ConstImageStoreSpan store,
                        std::uint32_t flashStartValue);

// pellion --info: applies the flash range texts and the options to the
// process-wide block as the program does at start (so /f shows the imported
// image), then prints the report to `out`. 0 when printed, 1 when the image
// store is damaged or the file given with /f was refused (said on stderr);
// the report is printed all the same.
int ShowCopyInfo(std::span<const ConfigOption> options, std::FILE* out);

}  // namespace pellion
