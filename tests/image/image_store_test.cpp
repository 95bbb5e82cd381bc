/*
 * Builds a small three-block store with ImageBuilder, damages one header field at a time, and
 * checks how far BlockChain walks and with which status it ends. The walk steps from header to
 * header by ByteCount, while the address range decides how many chunks a block offers, so the two
 * can be damaged separately. Further tests descramble a block back to its recorded bytes and probe
 * header access at the very end of the store.
 */
#include "image/image_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "image_test_support.h"

namespace pellion {
namespace {

using test::Pattern;
using test::StoreBuffer;

// Three blocks: {0x0, 0x80}, {0x1000, 0x1100}, {0x8000, 0x8080}.
constexpr std::size_t kHeader1 = kFirstHeaderOffset;
// A block's data is padded to whole chunks: the 16 bytes at 0x0 take 0x80, and the 200 bytes at
// 0x1000 take 0x100. The offsets in this and the next line rest on that.
constexpr std::size_t kHeader2 = kHeader1 + kBlockHeaderSize + 0x80;
constexpr std::size_t kHeader3 = kHeader2 + kBlockHeaderSize + 0x100;

void BuildGoodStore(StoreBuffer& store) {
    // StoreBuffer starts out filled with 0x5A, so the store is emptied first; the end marker after
    // the last block consists of empty bytes.
    std::fill_n(store.span().begin(), kImageStoreSize, kEmptyByte);
    ImageBuilder builder(store.span());
    ASSERT_TRUE(builder.addRecord("000000", 0x0, Pattern(16, 1)));
    ASSERT_TRUE(builder.addRecord("001000", 0x1000, Pattern(200, 2)));
    ASSERT_TRUE(builder.addRecord("008000", 0x8000, Pattern(16, 3)));
    ASSERT_EQ(builder.finish(), kHeader3 + kBlockHeaderSize + 0x80);
}

void Patch(StoreBuffer& store, std::size_t headerOffset,
           const std::function<void(BlockHeader&)>& change) {
    // The header is loaded as a copy, so a change takes effect only through the StoreBlockHeader
    // call below. Data bytes stay as they were.
    auto header = LoadBlockHeader(store.view(), headerOffset);
    ASSERT_TRUE(header);
    change(*header);
    ASSERT_TRUE(StoreBlockHeader(store.span(), headerOffset, *header));
}

std::uint32_t ReachingEnd(std::size_t headerOffset, std::size_t shortBy = 0) {
    // Gives the ByteCount with which the data behind this header ends `shortBy` bytes before the
    // end of the store; 0 makes it end exactly there.
    return static_cast<std::uint32_t>(kImageStoreSize - headerOffset - kBlockHeaderSize - shortBy);
}

struct ChainCase {
    std::string name;
    std::function<void(StoreBuffer&)> damage;
    ChainStatus expected;
    // Chunks follow from the addresses, not from ByteCount: with the second block's EndAddress
    // lowered from 0x1100 to 0x1070, only 0x70 bytes remain, less than one chunk, so it counts 0
    // while the walk still reaches the third block.
    std::vector<std::size_t> chunkCounts;  // of the blocks yielded before the end
};

TEST(BlockChain, WalksSoundStoresAndStopsAtEveryInconsistency) {
    const std::vector<ChainCase> cases = {
        {"sound", [](StoreBuffer&) {}, ChainStatus::Complete, {1, 2, 1}},
        {"empty store",
         [](StoreBuffer& s) { std::fill_n(s.span().begin(), kImageStoreSize, kEmptyByte); },
         ChainStatus::Complete,
         {}},
        {"end address short of the byte count is sound",
         [](StoreBuffer& s) { Patch(s, kHeader2, [](BlockHeader& h) { h.EndAddress -= 0x90; }); },
         ChainStatus::Complete,
         {1, 0, 1}},
        {"byte count beyond the store",
         [](StoreBuffer& s) {
             // Added to an offset in 32 bits this count would wrap round to a position inside the
             // store, so the bound check must not depend on such a sum.
             Patch(s, kHeader1, [](BlockHeader& h) { h.ByteCount = 0xFFFFFFFF; });
         },
         ChainStatus::DataPastStore,
         {}},
        {"data one byte past the store",
         [](StoreBuffer& s) {
             Patch(s, kHeader2, [](BlockHeader& h) { h.ByteCount = ReachingEnd(kHeader2) + 1; });
         },
         ChainStatus::DataPastStore,
         {1}},
        {"next header cut by the end of the store",
         [](StoreBuffer& s) {
             Patch(s, kHeader3, [](BlockHeader& h) { h.ByteCount = ReachingEnd(kHeader3, 20); });
             // These bytes are still empty from BuildGoodStore and would read as an end marker; a
             // non-empty first byte makes them the start of a header that has only 20 bytes left.
             s[kImageStoreSize - 20] = 0x00;
         },
         ChainStatus::HeaderPastStore,
         {1, 2, 1}},
        {"last data reaches the end: no end marker",
         [](StoreBuffer& s) {
             // No byte is left after the data, so there is neither a marker nor the beginning of
             // another header.
             Patch(s, kHeader3, [](BlockHeader& h) { h.ByteCount = ReachingEnd(kHeader3); });
         },
         ChainStatus::MissingEndMarker,
         {1, 2, 1}},
        {"end address beyond the byte count",
         [](StoreBuffer& s) { Patch(s, kHeader2, [](BlockHeader& h) { h.EndAddress += 0x80; }); },
         ChainStatus::EndBeyondByteCount,
         {1}},
        {"end address below the start address",
         [](StoreBuffer& s) {
             // StartAddress is 0 here, so the end wraps to 0xFFFFFFFF; the unsigned difference of
             // the two is then far above the ByteCount of 0x80.
             Patch(s, kHeader1, [](BlockHeader& h) { h.EndAddress = h.StartAddress - 1; });
         },
         ChainStatus::EndBeyondByteCount,
         {}},
    };
    for (const auto& c : cases) {
        StoreBuffer store;
        BuildGoodStore(store);
        c.damage(store);

        BlockChain chain(store.view());
        std::vector<std::size_t> chunkCounts;
        while (const auto block = chain.next()) {
            ASSERT_LE(block->headerOffset + kBlockHeaderSize + block->data.size(), kImageStoreSize)
                << c.name;
            // Makes sure that chunk(k) stays inside the block's data for each k below
            // chunkCount().
            ASSERT_LE(block->chunkCount() * kChunkSize, block->data.size()) << c.name;
            chunkCounts.push_back(block->chunkCount());
        }
        EXPECT_EQ(chain.status(), c.expected) << c.name << ": " << ChainStatusText(chain.status());
        EXPECT_EQ(chunkCounts, c.chunkCounts) << c.name;
        EXPECT_FALSE(chain.next()) << c.name << ": the walk stays ended";
        EXPECT_EQ(CheckBlockChain(store.view()), c.expected) << c.name;
        EXPECT_EQ(ChainFailed(c.expected), c.expected != ChainStatus::Complete) << c.name;
    }
}

TEST(BlockChain, ChunksDescrambleToTheRecordedData) {
    StoreBuffer store;
    BuildGoodStore(store);
    BlockChain chain(store.view());
    // Steps over the block at 0x0; the one at 0x1000 has two chunks and a padded tail.
    chain.next();
    const auto block = chain.next();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->StartAddress, 0x1000u);
    EXPECT_EQ(block->EndAddress, 0x1100u);
    EXPECT_EQ(TotalByteCount(store.view()), 0x80u + 0x100u + 0x80u);

    std::vector<std::uint8_t> plain(2 * kChunkSize);
    for (std::size_t k = 0; k < block->chunkCount(); ++k) {
        DescrambleChunk(
            ScrambleKey(store.view()), block->chunk(k),
            std::span<std::uint8_t, kChunkSize>(plain.data() + k * kChunkSize, kChunkSize));
    }
    // 200 recorded bytes are followed by 56 bytes of padding, which must descramble to kEmptyByte.
    auto expected = Pattern(200, 2);
    expected.resize(2 * kChunkSize, kEmptyByte);
    EXPECT_EQ(plain, expected);
}

TEST(BlockHeaderAccess, RefusesPositionsPastTheStore) {
    StoreBuffer store;
    EXPECT_TRUE(LoadBlockHeader(store.view(), kImageStoreSize - kBlockHeaderSize));
    EXPECT_FALSE(LoadBlockHeader(store.view(), kImageStoreSize - kBlockHeaderSize + 1));
    // With the largest offset, offset plus header size wraps to a small number, which a plain
    // comparison of the sum would let through.
    EXPECT_FALSE(LoadBlockHeader(store.view(), static_cast<std::size_t>(-1)));
    EXPECT_FALSE(StoreBlockHeader(store.span(), kImageStoreSize - 1, BlockHeader{}));
    // 0x5A is the fill of a fresh StoreBuffer: a refused write must not have stored even the part
    // that would fit.
    EXPECT_EQ(store[kImageStoreSize - 1], 0x5A);
}

}  // namespace
}  // namespace pellion
