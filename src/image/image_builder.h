// Lays accepted data records into an image store as the chain of scrambled
// blocks. A record more than 256 bytes after the previous one (as a 32-bit
// unsigned step, so any step backwards too) opens a new block; smaller steps
// leave their gap at 0xFF inside the current block. The first block starts at
// its first record's address, later ones at that address aligned down to 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/image_store.h"

namespace pellion {

inline constexpr std::uint32_t kMaxStepInBlock = 256;  // bytes between record addresses

// ByteCount of a block whose records span `length` bytes: padded by 1 to 128
// bytes of 0xFF, so a length that is already a multiple of 128 gains 128.
constexpr std::uint32_t PaddedByteCount(std::uint32_t length) {
    return (length / kChunkSize + 1) * kChunkSize;
}

// Pads the block whose header is at `headerOffset` (EndAddress += pad,
// ByteCount = EndAddress - StartAddress), scrambles its data with the store's
// key and sets bit 7 in header bytes 0-9 and 16-25. Returns the pad (1-128),
// or 0 without touching anything when the block would not fit into the store.
std::uint32_t FinishBlock(ImageStoreSpan store, std::size_t headerOffset);

class ImageBuilder {
  public:
    // The store must hold 0xFF from the first header on and its key in place.
    explicit ImageBuilder(ImageStoreSpan store) : store_(store) {}

    // Adds one record at the 24-bit `address`; `addressText` is its six address
    // characters. False, with nothing written, when the image would no longer
    // fit into the store together with its end marker.
    [[nodiscard]] bool addRecord(std::string_view addressText, std::uint32_t address,
                                 std::span<const std::uint8_t> data);

    bool empty() const { return empty_; }

    // Finishes the last block and returns the offset of the end marker (the
    // first header position when no record was added).
    std::size_t finish();

  private:
    void openBlock(std::size_t headerOffset, std::string_view addressText,
                   std::uint32_t startAddress);
    void closeBlock();

    ImageStoreSpan store_;
    bool empty_ = true;
    std::size_t headerOffset_ = kFirstHeaderOffset;
    BlockHeader header_{};  // the open block's header, written out when it closes
    std::uint32_t previousAddress_ = 0;
    std::uint32_t totalByteCount_ = 0;
};

}  // namespace pellion
