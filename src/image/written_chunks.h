// What an update sends of an image store, reduced to a checksum: the same
// figure `pellion --info`, the packaging tool's report, the station and the
// window's "Open firmware..." show, so a technician can match them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_store.h"

namespace pellion {

// CRC-32 as zlib's crc32 (IEEE 802.3, reflected, initial and final XOR
// 0xFFFFFFFF). Pass the previous result as `crc` to continue over more bytes.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The chunks the write procedure sends, in its order and by its rules (the
// descrambled 128-byte chunks of all blocks in chain order, without those
// outside the flash range), and the CRC-32 of their bytes.
struct WrittenChunks {
    std::size_t written = 0;
    std::size_t skipped = 0;  // outside the flash range
    std::uint32_t crc = 0;
};
WrittenChunks DigestWrittenChunks(ConstImageStoreSpan store, std::uint32_t flashStart,
                                  std::uint32_t flashEnd);

}  // namespace pellion
