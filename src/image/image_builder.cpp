/*
 * Turns a stream of data records into the block chain, in place in the store. addRecord works out
 * where a record would go, checks that it fits and only then copies it, unscrambled, while the
 * open block's header stays in header_. When a far record arrives, or finish is called, closeBlock
 * writes that header out and FinishBlock pads and scrambles the block. The sum of the byte counts
 * is known only at the end, so finish stores it last.
 */
#include "image/image_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pellion {
namespace {

constexpr std::uint32_t kChunkAlignMask = ~std::uint32_t{kChunkSize - 1};
constexpr std::uint8_t kHighBit = 0x80;
// Header bytes that get bit 7: AddressText with reserved0, and reserved2.
constexpr std::size_t kMarkedFirstBegin = 0, kMarkedFirstEnd = 10;
constexpr std::size_t kMarkedSecondBegin = 16, kMarkedSecondEnd = 26;

}  // namespace

std::uint32_t FinishBlock(ImageStoreSpan store, std::size_t headerOffset) {
    auto header = LoadBlockHeader(store, headerOffset);
    if (!header) return 0;

    const std::uint32_t length = header->EndAddress - header->StartAddress;
    const std::uint32_t byteCount = PaddedByteCount(length);
    const std::size_t dataOffset = headerOffset + kBlockHeaderSize;
    // LoadBlockHeader succeeded, so dataOffset is at most the store's size and this subtraction
    // cannot wrap.
    if (store.size() - dataOffset < byteCount) return 0;

    // A length of 100 gives a byteCount of 128 and a pad of 28; a length of 128 gives 256 and 128.
    const std::uint32_t pad = byteCount - length;
    header->EndAddress += pad;
    header->ByteCount = byteCount;
    StoreBlockHeader(store, headerOffset, *header);

    // A copy of the key: it lives in the same buffer as the data, and the
    // compiler vectorises the loop only when it can see that they do not overlap.
    std::array<std::uint8_t, kScrambleKeySize> key;
    std::memcpy(key.data(), store.data(), kScrambleKeySize);
    std::uint8_t* data = store.data() + dataOffset;
    // The padding is scrambled too; its bytes are 0xFF because nothing has written there since the
    // store was prepared.
    for (std::uint32_t stride = 0; stride < byteCount; stride += kChunkSize) {
        for (std::size_t i = 0; i < kChunkSize; ++i) data[stride + i] ^= key[i];
    }

    std::uint8_t* raw = store.data() + headerOffset;
    for (std::size_t i = kMarkedFirstBegin; i < kMarkedFirstEnd; ++i) raw[i] |= kHighBit;
    for (std::size_t i = kMarkedSecondBegin; i < kMarkedSecondEnd; ++i) raw[i] |= kHighBit;
    return pad;
}

bool ImageBuilder::addRecord(std::string_view addressText, std::uint32_t address,
                             std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    // The step runs from record start to record start: after 0x1000, 0x1100 stays in the block and
    // 0x1101 opens a new one.
    const bool opensBlock = !empty_ && address - previousAddress_ > kMaxStepInBlock;

    std::size_t headerOffset = headerOffset_;
    std::uint32_t start = header_.StartAddress;
    std::uint32_t end = header_.EndAddress;
    if (empty_) {
        headerOffset = kFirstHeaderOffset;
        start = end = address;
    } else if (opensBlock) {
        headerOffset = headerOffset_ + kBlockHeaderSize + PaddedByteCount(end - start);
        start = end = address & kChunkAlignMask;
    }
    // The block's end is the furthest byte any of its records reached, so a
    // record that overlaps an earlier, longer one cannot cut that one's tail off.
    end = std::max(end, address + length);

    // Counts the block as padded when closed: a first block of 100 bytes needs 128 + 52 + 128 + 8
    // = 316.
    const std::size_t needed =
        headerOffset + kBlockHeaderSize + PaddedByteCount(end - start) + kEndMarkerSize;
    if (needed > store_.size()) return false;

    if (empty_) {
        openBlock(headerOffset, addressText, start);
        empty_ = false;
    } else if (opensBlock) {
        // Must come before openBlock, which overwrites the headerOffset_ and header_ that closing
        // works from.
        closeBlock();
        openBlock(headerOffset, addressText, start);
    }
    std::memcpy(store_.data() + headerOffset_ + kBlockHeaderSize + (address - start), data.data(),
                length);
    header_.EndAddress = end;
    previousAddress_ = address;
    return true;
}

std::size_t ImageBuilder::finish() {
    if (empty_) return kFirstHeaderOffset;
    closeBlock();
    // Only after closeBlock: with a single block, writing its header would put 0 back over the
    // total.
    std::memcpy(store_.data() + kTotalByteCountOffset, &totalByteCount_, sizeof totalByteCount_);
    return headerOffset_ + kBlockHeaderSize + header_.ByteCount;
}

void ImageBuilder::openBlock(std::size_t headerOffset, std::string_view addressText,
                             std::uint32_t startAddress) {
    headerOffset_ = headerOffset;
    header_ = BlockHeader{};
    std::memcpy(header_.AddressText, addressText.data(),
                std::min(addressText.size(), sizeof header_.AddressText));
    header_.StartAddress = startAddress;
    header_.EndAddress = startAddress;
}

void ImageBuilder::closeBlock() {
    StoreBlockHeader(store_, headerOffset_, header_);
    FinishBlock(store_, headerOffset_);
    // FinishBlock changes only the store's copy, so header_ is read back to obtain the ByteCount
    // that the total and finish need.
    header_ = *LoadBlockHeader(store_, headerOffset_);
    totalByteCount_ += header_.ByteCount;
}

}  // namespace pellion
