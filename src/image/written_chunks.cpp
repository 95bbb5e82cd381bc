/*
 * Walks a store's block chain, descrambles each writable chunk that starts in the flash range, and
 * folds the plain bytes into one running CRC-32. The table behind that CRC is computed at compile
 * time, one entry per byte value.
 */
#include "image/written_chunks.h"

#include <array>

namespace pellion {
namespace {

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320;  // IEEE 802.3, reflected

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = MakeCrcTable();

}  // namespace

WrittenChunks DigestWrittenChunks(ConstImageStoreSpan store, std::uint32_t flashStart,
                                  std::uint32_t flashEnd) {
    WrittenChunks chunks;
    BlockChain chain(store);
    const auto key = ScrambleKey(store);
    std::array<std::uint8_t, kChunkSize> plain;
    while (const auto block = chain.next()) {
        for (std::size_t k = 0; k < block->writableChunkCount(); ++k) {
            const std::uint32_t address = block->chunkAddress(k);
            // Only the chunk's start address is tested, and flashEnd itself already lies outside.
            if (address < flashStart || address >= flashEnd) {
                ++chunks.skipped;
                continue;
            }
            DescrambleChunk(key, block->chunk(k), plain);
            chunks.crc = Crc32(plain, chunks.crc);
            ++chunks.written;
        }
    }
    return chunks;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Undoes the final inversion of the previous call, so going chunk by chunk gives the same
    // result as one pass; a crc of 0 starts from 0xFFFFFFFF.
    crc = ~crc;
    for (const std::uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace pellion
