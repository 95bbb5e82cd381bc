// The 2 MiB image store: the firmware as a chain of blocks, each a 52-byte
// header followed by its data XOR-scrambled with the 128-byte key at the start
// of the store. Layout (offsets from the store's first byte, little-endian):
//
//   0     ScrambleKey, 128 random bytes
//   128   first BlockHeader, then its ByteCount data bytes, then the next
//         header, and so on
//   ...   end marker: a header position whose first byte is 0xFF (8 bytes 0xFF)
//   ...   random filler up to the end, never read
//
// A store that is 0xFF throughout is an empty image. The packaging tool writes
// this format into the program file, so it must never change.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "block/config_block.h"

namespace pellion {

static_assert(std::endian::native == std::endian::little,
              "the store's numbers are little-endian and are copied as they stand");

inline constexpr std::size_t kScrambleKeySize = 128;  // bytes at offset 0 of the store
inline constexpr std::size_t kChunkSize = 128;        // bytes per key period and per flash write
inline constexpr std::size_t kBlockHeaderSize = 52;   // bytes
inline constexpr std::size_t kFirstHeaderOffset = kScrambleKeySize;
inline constexpr std::size_t kEndMarkerSize = 8;  // bytes of 0xFF behind the last block
inline constexpr std::uint8_t kEmptyByte = 0xFF;  // erased flash; also the end marker's byte
inline constexpr std::uint32_t kFlashAddressLimit = 0x1000000;  // 16 MiB: 24-bit addresses

using ImageStoreSpan = std::span<std::uint8_t, kImageStoreSize>;
using ConstImageStoreSpan = std::span<const std::uint8_t, kImageStoreSize>;
using ScrambleKeySpan = std::span<const std::uint8_t, kScrambleKeySize>;
using ChunkSpan = std::span<const std::uint8_t, kChunkSize>;

struct BlockHeader {
    std::uint8_t AddressText[6];   // hex digits of the first record's address, bit 7 set
    std::uint8_t reserved0[4];     // 0x80 each
    std::uint8_t reserved1[2];     // 0
    std::uint32_t StartAddress;    // flash address of the first data byte
    std::uint8_t reserved2[10];    // 0x80 each
    std::uint8_t reserved3[2];     // 0
    std::uint32_t EndAddress;      // exclusive: StartAddress + ByteCount
    std::uint32_t ByteCount;       // data bytes behind the header, a multiple of 128
    std::uint32_t TotalByteCount;  // first header: sum of all ByteCounts; 0 in the others
    std::uint8_t reserved4[12];    // 0
};

static_assert(offsetof(BlockHeader, AddressText) == 0);
static_assert(offsetof(BlockHeader, reserved0) == 6);
static_assert(offsetof(BlockHeader, reserved1) == 10);
static_assert(offsetof(BlockHeader, StartAddress) == 12);
static_assert(offsetof(BlockHeader, reserved2) == 16);
static_assert(offsetof(BlockHeader, reserved3) == 26);
static_assert(offsetof(BlockHeader, EndAddress) == 28);
static_assert(offsetof(BlockHeader, ByteCount) == 32);
static_assert(offsetof(BlockHeader, TotalByteCount) == 36);
static_assert(offsetof(BlockHeader, reserved4) == 40);
static_assert(sizeof(BlockHeader) == kBlockHeaderSize);

// Store offset of the first header's TotalByteCount: the size of the whole job.
inline constexpr std::size_t kTotalByteCountOffset =
    kFirstHeaderOffset + offsetof(BlockHeader, TotalByteCount);
static_assert(kTotalByteCountOffset == 164);

// The store an update writes: the one inside the ConfigBlock, until an image
// imported at run time replaces it (UseImageStore).
ImageStoreSpan TheImageStore();
// The store inside the ConfigBlock, whichever TheImageStore() answers.
ImageStoreSpan BuiltInImageStore();
// Makes `store` the one TheImageStore() answers. `store` must outlive every
// later reader; it is set at start-up, before any worker runs.
void UseImageStore(ImageStoreSpan store);

// The header at `offset`; nothing when it would run past the store.
std::optional<BlockHeader> LoadBlockHeader(ConstImageStoreSpan store, std::size_t offset);
// Writes a header at `offset`; false (and nothing written) when it would run past the store.
bool StoreBlockHeader(ImageStoreSpan store, std::size_t offset, const BlockHeader& header);

// True when the chain has no block (0xFF at the first header position).
bool ImageStoreEmpty(ConstImageStoreSpan store);

// The first header's TotalByteCount (0xFFFFFFFF in an empty store).
std::uint32_t TotalByteCount(ConstImageStoreSpan store);

// The store's first 128 bytes.
ScrambleKeySpan ScrambleKey(ConstImageStoreSpan store);

// Undoes the scrambling of one 128-byte chunk. The key index restarts at every
// chunk because chunks begin a multiple of 128 bytes into their block.
void DescrambleChunk(ScrambleKeySpan key, ChunkSpan scrambled,
                     std::span<std::uint8_t, kChunkSize> plain);

// One block of the chain, as the write procedure sends it.
struct BlockView {
    std::size_t headerOffset = 0;
    std::uint32_t StartAddress = 0;
    std::uint32_t EndAddress = 0;
    std::uint32_t ByteCount = 0;
    std::span<const std::uint8_t> data;  // ByteCount scrambled bytes

    // Whole 128-byte chunks between StartAddress and EndAddress.
    std::size_t chunkCount() const { return (EndAddress - StartAddress) / kChunkSize; }
    // The chunks the write procedure walks: the first chunkCount(), up to the
    // first whose address reaches kFlashAddressLimit (neither it nor any
    // later one of the block is sent or counted).
    std::size_t writableChunkCount() const {
        if (StartAddress >= kFlashAddressLimit) return 0;
        const std::size_t belowLimit =
            (kFlashAddressLimit - StartAddress + kChunkSize - 1) / kChunkSize;
        return std::min(chunkCount(), belowLimit);
    }
    // The flash address of chunk k.
    std::uint32_t chunkAddress(std::size_t k) const {
        return StartAddress + static_cast<std::uint32_t>(k * kChunkSize);
    }
    // Chunk k (k < chunkCount()), still scrambled; it lies inside `data`.
    ChunkSpan chunk(std::size_t k) const {
        return data.subspan(k * kChunkSize).first<kChunkSize>();
    }
};

enum class ChainStatus {
    InProgress,          // more blocks may follow
    Complete,            // the end marker was reached
    HeaderPastStore,     // a header would run past the end of the store
    DataPastStore,       // a block's ByteCount reaches beyond the store
    MissingEndMarker,    // the last block's data ends exactly at the end of the store
    EndBeyondByteCount,  // EndAddress - StartAddress is larger than ByteCount
};

bool ChainFailed(ChainStatus status);
std::string_view ChainStatusText(ChainStatus status);

// Walks the chain from the first header, checking every header against the
// store's bounds before anything of it is read. A block is yielded only when
// its header and all its data lie inside the store; after the end marker or an
// inconsistency next() yields nothing and status() tells which.
class BlockChain {
  public:
    explicit BlockChain(ConstImageStoreSpan store) : store_(store) {}

    std::optional<BlockView> next();
    ChainStatus status() const { return status_; }

  private:
    ConstImageStoreSpan store_;
    std::size_t position_ = kFirstHeaderOffset;
    ChainStatus status_ = ChainStatus::InProgress;
};

// Walks the whole chain: Complete for a sound store (an empty one included).
ChainStatus CheckBlockChain(ConstImageStoreSpan store);

}  // namespace pellion
