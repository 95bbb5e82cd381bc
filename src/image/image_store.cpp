/*
 * Gives access to the store and reads its block chain back. BlockChain::next moves from header to
 * header and leaves InProgress at the end marker or at the first inconsistency; CheckBlockChain
 * drives it to that point and reports the status. Headers are copied in and out whole, with a
 * bounds check on each copy. Which store is current is a single atomic pointer shared by all
 * callers.
 */
#include "image/image_store.h"

#include <atomic>
#include <cstring>

namespace pellion {
namespace {

// Null until UseImageStore: the built-in store.
std::atomic<std::uint8_t*> activeStore{nullptr};

}  // namespace

ImageStoreSpan BuiltInImageStore() {
    return ImageStoreSpan(ConfigBlock.ImageStore, kImageStoreSize);
}

ImageStoreSpan TheImageStore() {
    // Acquire pairs with the release in UseImageStore, so a thread that sees the new pointer also
    // sees the bytes written to that store before the switch.
    std::uint8_t* const store = activeStore.load(std::memory_order_acquire);
    return store != nullptr ? ImageStoreSpan(store, kImageStoreSize) : BuiltInImageStore();
}

void UseImageStore(ImageStoreSpan store) {
    // Only the pointer is kept; the size is part of the span's type.
    activeStore.store(store.data(), std::memory_order_release);
}

std::optional<BlockHeader> LoadBlockHeader(ConstImageStoreSpan store, std::size_t offset) {
    // The first test keeps the subtraction from wrapping when offset lies beyond the end.
    if (offset > store.size() || store.size() - offset < kBlockHeaderSize) return std::nullopt;
    BlockHeader header;
    std::memcpy(&header, store.data() + offset, kBlockHeaderSize);
    return header;
}

bool StoreBlockHeader(ImageStoreSpan store, std::size_t offset, const BlockHeader& header) {
    if (offset > store.size() || store.size() - offset < kBlockHeaderSize) return false;
    std::memcpy(store.data() + offset, &header, kBlockHeaderSize);
    return true;
}

bool ImageStoreEmpty(ConstImageStoreSpan store) {
    return store[kFirstHeaderOffset] == kEmptyByte;
}

std::uint32_t TotalByteCount(ConstImageStoreSpan store) {
    std::uint32_t total;
    std::memcpy(&total, store.data() + kTotalByteCountOffset, sizeof total);
    return total;
}

ScrambleKeySpan ScrambleKey(ConstImageStoreSpan store) {
    return store.first<kScrambleKeySize>();
}

void DescrambleChunk(ScrambleKeySpan key, ChunkSpan scrambled,
                     std::span<std::uint8_t, kChunkSize> plain) {
    // XOR undoes itself: with key byte 0x5A, plain 0x12 is stored as 0x48, and 0x48 ^ 0x5A is 0x12
    // again.
    for (std::size_t i = 0; i < kChunkSize; ++i) plain[i] = scrambled[i] ^ key[i];
}

bool ChainFailed(ChainStatus status) {
    // InProgress is no failure, so a chain that has not been walked to its end does not count as
    // failed.
    return status != ChainStatus::InProgress && status != ChainStatus::Complete;
}

std::string_view ChainStatusText(ChainStatus status) {
    switch (status) {
        case ChainStatus::InProgress:
            return "image store not fully read";
        case ChainStatus::Complete:
            return "image store consistent";
        case ChainStatus::HeaderPastStore:
            return "image store damaged: a block header runs past the end of the store";
        case ChainStatus::DataPastStore:
            return "image store damaged: a block's data runs past the end of the store";
        case ChainStatus::MissingEndMarker:
            return "image store damaged: the end marker is missing";
        case ChainStatus::EndBeyondByteCount:
            return "image store damaged: a block's address range exceeds its byte count";
    }
    // Reached only by a value outside the enumeration; every enumerator returns above.
    return "image store damaged";
}

std::optional<BlockView> BlockChain::next() {
    // Any other status is final: further calls yield nothing and leave it unchanged.
    if (status_ != ChainStatus::InProgress) return std::nullopt;

    // Must precede the read of store_[position_], since a last block may end exactly at the
    // store's end.
    if (position_ >= store_.size()) {
        status_ = ChainStatus::MissingEndMarker;
        return std::nullopt;
    }
    if (store_[position_] == kEmptyByte) {
        status_ = ChainStatus::Complete;
        return std::nullopt;
    }
    const auto header = LoadBlockHeader(store_, position_);
    if (!header) {
        status_ = ChainStatus::HeaderPastStore;
        return std::nullopt;
    }
    // Unsigned, so an EndAddress below StartAddress counts as far too large.
    if (header->EndAddress - header->StartAddress > header->ByteCount) {
        status_ = ChainStatus::EndBeyondByteCount;
        return std::nullopt;
    }
    const std::size_t dataOffset = position_ + kBlockHeaderSize;
    // The header was loaded, so dataOffset is within the store and the difference cannot wrap.
    if (store_.size() - dataOffset < header->ByteCount) {
        status_ = ChainStatus::DataPastStore;
        return std::nullopt;
    }

    BlockView block;
    block.headerOffset = position_;
    block.StartAddress = header->StartAddress;
    block.EndAddress = header->EndAddress;
    block.ByteCount = header->ByteCount;
    block.data = store_.subspan(dataOffset, header->ByteCount);
    // Advances by at least the 52 header bytes, even for a ByteCount of 0, so a walk always ends.
    // A first block of 128 bytes puts the next header at 128 + 52 + 128 = 308.
    position_ = dataOffset + header->ByteCount;
    return block;
}

ChainStatus CheckBlockChain(ConstImageStoreSpan store) {
    BlockChain chain(store);
    // next yields nothing only once the status has left InProgress, so the status returned below
    // is a final one.
    while (chain.next()) {
    }
    return chain.status();
}

}  // namespace pellion
