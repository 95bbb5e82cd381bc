// S-record file bytes -> image store. Either the import is refused and the
// store is empty (0xFF throughout), or the store holds a sound chain whose
// blocks carry exactly the bytes of the accepted records (0xFF in the gaps
// and the padding), in the blocks the records were laid into. A file is
// refused for a damaged record, for any line over the reader's limit, and
// for two records that give one flash address; it gives no image when no
// record is accepted.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "image/image_builder.h"
#include "image/image_store.h"
#include "image/line_reader.h"
#include "image/srecord_import.h"
#include "image/srecord_line.h"

namespace {

using namespace pellion;

constexpr std::uint32_t kFlashStart = 0x000000;
constexpr std::uint32_t kFlashEnd = 0xF00000;  // leaves room for records outside the range

struct ModelBlock {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // furthest byte a record reached
    std::map<std::uint32_t, std::uint8_t> bytes;
};

struct Model {
    bool rejected = false;
    std::vector<ModelBlock> blocks;
};

// Over the reader's limit: more than kMaxLineLength characters, a carriage
// return before the line feed not counted.
bool TooLong(std::string_view line) {
    const std::size_t limit = LineReader::kMaxLineLength;
    return line.size() > limit + 1 || (line.size() == limit + 1 && line.back() != '\r');
}

// What the import must make of the text, read line by line the way a file is.
Model Expect(std::string_view text) {
    Model model;
    std::uint32_t previous = 0;
    S3Record record;
    bool anyRecord = false;         // a line that looked like an S-record of any type
    std::set<std::uint32_t> given;  // flash addresses the accepted records gave
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);

        if (TooLong(line)) {
            // Before any record: no S-record file, so no image; after one: refused.
            model.rejected = anyRecord;
            model.blocks.clear();
            return model;
        }
        const RecordStatus status = ParseS3Record(line, record);
        if (status == RecordStatus::NotData) {
            anyRecord = anyRecord || ClassifyOtherLine(line) != OtherLine::Text;
            continue;
        }
        if (status != RecordStatus::Ok) {
            model.rejected = true;
            return model;
        }
        anyRecord = true;
        if (record.address < kFlashStart || record.address >= kFlashEnd) continue;
        for (std::size_t i = 0; i < record.size; ++i) {
            if (!given.insert(record.address + static_cast<std::uint32_t>(i)).second) {
                model.rejected = true;
                return model;
            }
        }

        if (model.blocks.empty()) {
            model.blocks.push_back({record.address, record.address, {}});
        } else if (record.address - previous > kMaxStepInBlock) {
            const std::uint32_t aligned = record.address & ~std::uint32_t{kChunkSize - 1};
            model.blocks.push_back({aligned, aligned, {}});
        }
        ModelBlock& block = model.blocks.back();
        for (std::size_t i = 0; i < record.size; ++i) {
            block.bytes[record.address + static_cast<std::uint32_t>(i)] = record.bytes[i];
        }
        block.end = std::max(block.end, record.address + static_cast<std::uint32_t>(record.size));
        previous = record.address;
    }
    return model;
}

bool AllEmpty(const std::vector<std::uint8_t>& store) {
    static const std::vector<std::uint8_t> empty(kImageStoreSize, kEmptyByte);
    return std::memcmp(store.data(), empty.data(), kImageStoreSize) == 0;
}

void CheckLoaded(const std::vector<std::uint8_t>& bytes, const Model& model) {
    const ConstImageStoreSpan store(bytes.data(), kImageStoreSize);
    BlockChain chain(store);
    std::uint64_t total = 0;
    std::size_t index = 0;
    const auto key = ScrambleKey(store);
    while (const auto block = chain.next()) {
        FUZZ_CHECK(index < model.blocks.size());
        const ModelBlock& expected = model.blocks[index++];
        FUZZ_CHECK(block->StartAddress == expected.start);
        FUZZ_CHECK(block->ByteCount == PaddedByteCount(expected.end - expected.start));
        FUZZ_CHECK(block->EndAddress - block->StartAddress == block->ByteCount);
        total += block->ByteCount;
        std::array<std::uint8_t, kChunkSize> plain{};
        for (std::size_t k = 0; k < block->chunkCount(); ++k) {
            DescrambleChunk(key, block->chunk(k), plain);
            for (std::size_t i = 0; i < kChunkSize; ++i) {
                const auto address =
                    block->StartAddress + static_cast<std::uint32_t>(k * kChunkSize + i);
                const auto it = expected.bytes.find(address);
                FUZZ_CHECK(plain[i] == (it == expected.bytes.end() ? kEmptyByte : it->second));
            }
        }
    }
    FUZZ_CHECK(chain.status() == ChainStatus::Complete);
    FUZZ_CHECK(index == model.blocks.size());
    FUZZ_CHECK(TotalByteCount(store) == total);
}

// One memory-backed file per process, rewritten for every input.
int InputFile() {
    static const int fd = memfd_create("srecord-fuzz", 0);
    return fd;
}

// An input beginning with '!' and one byte b is put behind non-data lines
// that fill the reader's buffer up to b bytes short of its end, so that the
// records that follow cross its refill.
std::string FileText(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size < 2 || data[0] != '!') return std::string(input);
    constexpr std::string_view kFiller = "S5030000FC\n";
    const std::size_t target = LineReader::kBufferSize - data[1];
    std::string text;
    text.reserve(target + size);
    while (text.size() + kFiller.size() <= target) text += kFiller;
    if (text.size() < target) {  // one more non-data line ends exactly there
        text.append(target - text.size() - 1, 'X');
        text += '\n';
    }
    text += input.substr(2);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> store(kImageStoreSize);
    const std::string text = FileText(data, size);
    const int fd = InputFile();
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    RandomFiller random(size);
    const ImportResult result = ImportSRecordsInto(ImageStoreSpan(store.data(), kImageStoreSize),
                                                   path, kFlashStart, kFlashEnd, random);
    const Model model = Expect(text);

    switch (result.status) {
        case ImportStatus::Loaded:
            FUZZ_CHECK(!model.rejected && !model.blocks.empty());
            CheckLoaded(store, model);
            break;
        case ImportStatus::NoRecords:
            FUZZ_CHECK(!model.rejected && model.blocks.empty());
            FUZZ_CHECK(AllEmpty(store));
            break;
        case ImportStatus::Rejected:
            // An image too large for the store is refused too; no small input reaches it.
            FUZZ_CHECK(model.rejected || result.reason == RejectReason::ImageTooLarge);
            FUZZ_CHECK(AllEmpty(store));
            break;
        case ImportStatus::OpenFailed:
            FUZZ_CHECK(false);
            break;
    }
    return 0;
}
