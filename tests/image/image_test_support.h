// Helpers for the image tests: a private temporary directory per test, a
// heap store of the real size, and the chain read back in plain bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "support/srecord_writer.h"
#include "support/unique_temp_dir.h"

namespace pellion::test {

// `count` bytes whose values tell records apart: seed, seed + 1, ...
inline std::vector<std::uint8_t> Pattern(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

// A directory of its own for one test, removed with everything in it.
class TempDir {
  public:
    TempDir() : path_(MakeUniqueTempDir("pellion-image")) {
        if (path_.empty()) ADD_FAILURE() << "no temporary directory could be made";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::string write(const std::string& name, const std::string& contents) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// A store of the real size outside the ConfigBlock.
class StoreBuffer {
  public:
    StoreBuffer() : bytes_(kImageStoreSize, 0x5A) {}
    ImageStoreSpan span() { return ImageStoreSpan(bytes_.data(), kImageStoreSize); }
    ConstImageStoreSpan view() const { return ConstImageStoreSpan(bytes_.data(), kImageStoreSize); }
    std::uint8_t& operator[](std::size_t offset) { return bytes_[offset]; }
    bool allEmpty() const {
        for (const std::uint8_t byte : bytes_)
            if (byte != kEmptyByte) return false;
        return true;
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

struct PlainBlock {
    std::uint32_t start = 0, end = 0, byteCount = 0;
    std::vector<std::uint8_t> bytes;  // ByteCount descrambled bytes
};

// The chain read back through BlockChain and DescrambleChunk; the walk must be
// complete and every block's ByteCount a multiple of the chunk size.
inline std::vector<PlainBlock> ReadBack(ConstImageStoreSpan store) {
    std::vector<PlainBlock> blocks;
    BlockChain chain(store);
    const auto key = ScrambleKey(store);
    while (const auto block = chain.next()) {
        PlainBlock plain{block->StartAddress, block->EndAddress, block->ByteCount, {}};
        EXPECT_EQ(block->ByteCount % kChunkSize, 0u);
        plain.bytes.resize(block->ByteCount);
        for (std::size_t k = 0; k < block->ByteCount / kChunkSize; ++k) {
            DescrambleChunk(key, block->chunk(k),
                            std::span<std::uint8_t, kChunkSize>(plain.bytes.data() + k * kChunkSize,
                                                                kChunkSize));
        }
        blocks.push_back(std::move(plain));
    }
    EXPECT_EQ(chain.status(), ChainStatus::Complete) << ChainStatusText(chain.status());
    return blocks;
}

}  // namespace pellion::test
