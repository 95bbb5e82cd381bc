// Any 2 MiB store -> the chain reader. Whatever the headers claim, the reader
// ends, yields only blocks whose header and data lie inside the store, and
// every chunk the write procedure would send lies inside its block's data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "image/image_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellion;
    if (size < 2) return 0;
    // Exactly the store's size on the heap, so a read past it is caught.
    static std::vector<std::uint8_t> bytes(kImageStoreSize);

    // The input is laid from the first header on (behind a key of its own
    // first byte), then repeated or followed by one filler byte, so headers
    // deep inside the store come from the input too.
    const bool repeat = (data[0] & 1) != 0;
    std::fill(bytes.begin(), bytes.begin() + kScrambleKeySize, data[0]);
    const std::uint8_t* input = data + 1;
    const std::size_t length = size - 1;
    for (std::size_t at = kFirstHeaderOffset; at < bytes.size();) {
        const std::size_t n = std::min(length, bytes.size() - at);
        std::copy(input, input + n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
        if (!repeat) {
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), data[0]);
            break;
        }
    }

    const ConstImageStoreSpan store(bytes.data(), kImageStoreSize);
    const auto key = ScrambleKey(store);
    BlockChain chain(store);
    std::size_t previousEnd = kFirstHeaderOffset;
    std::size_t blocks = 0;
    std::array<std::uint8_t, kChunkSize> plain{};
    std::uint32_t sum = 0;
    while (const auto block = chain.next()) {
        ++blocks;
        FUZZ_CHECK(blocks <= kImageStoreSize / kBlockHeaderSize);
        FUZZ_CHECK(block->headerOffset == previousEnd);
        FUZZ_CHECK(block->data.data() == bytes.data() + block->headerOffset + kBlockHeaderSize);
        FUZZ_CHECK(block->data.size() == block->ByteCount);
        FUZZ_CHECK(block->chunkCount() * kChunkSize <= block->data.size());
        previousEnd = block->headerOffset + kBlockHeaderSize + block->ByteCount;
        FUZZ_CHECK(previousEnd <= kImageStoreSize);
        for (std::size_t k = 0; k < block->chunkCount(); ++k) {
            DescrambleChunk(key, block->chunk(k), plain);
            sum += plain[k % kChunkSize];
        }
    }
    FUZZ_CHECK(chain.status() != ChainStatus::InProgress);
    FUZZ_CHECK(!chain.next());
    FUZZ_CHECK(CheckBlockChain(store) == chain.status());
    (void)ImageStoreEmpty(store);
    (void)TotalByteCount(store);
    (void)sum;
    return 0;
}
