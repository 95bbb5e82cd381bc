/*
 * Runs the S-record import on files written for each case and checks the resulting store or the
 * refusal. The first tests call ImportSRecordsInto on a private StoreBuffer and read the chain
 * back through ReadBack, covering block layout, damaged records, size limits and addresses given
 * twice. The last group drives ImportSRecords, which works on process-wide state: the store in
 * use, the flash range, the message box and the log. Its fixture saves and restores that state
 * around each test. A recurring rule is that a refused file leaves an entirely empty store.
 */
#include "image/srecord_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "image/image_builder.h"
#include "image/line_reader.h"
#include "image/srecord_line.h"
#include "image_test_support.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "refused_file.h"

namespace pellion {
namespace {

using test::Pattern;
using test::ReadBack;
using test::S3Line;
using test::StoreBuffer;
using test::TempDir;

// The end of the range is exclusive and is compared with a record's start address, so a record at
// 0xFFFFF0 may run on past 0xFFFFFF.
constexpr std::uint32_t kWholeRange = 0x00FFFFFF;  // the default FlashEndValue
const std::string kHeaderLine = "S00F000068656C6C6F202020202000003C";
const std::string kTerminationLine = "S70500000000FA";

struct Record {
    std::uint32_t address;  // 32-bit, as written in the file
    std::size_t size;
};

std::vector<std::uint8_t> RecordData(std::size_t index, std::size_t size) {
    // Start values lie 0x11 apart, so neighbouring 16-byte records share no value: the first holds
    // 0x11 to 0x20, the second 0x22 to 0x31. A byte stored at the wrong place therefore shows up.
    return Pattern(size, static_cast<std::uint8_t>(0x11 * (index + 1)));
}

std::string SRecordFile(const std::vector<Record>& records) {
    std::string text = kHeaderLine + "\n";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += S3Line(records[i].address, RecordData(i, records[i].size)) + "\n";
    return text + kTerminationLine + "\n";
}

struct Block {
    std::uint32_t start, end, byteCount;
    bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Block& b) {
    return out << std::hex << "{0x" << b.start << ", 0x" << b.end << ", 0x" << b.byteCount << "}";
}

struct LayoutCase {
    std::string name;
    std::vector<Record> records;
    // Expected blocks in file order, which need not be address order, with the end address after
    // padding.
    std::vector<Block> blocks;
    std::uint32_t flashStart = 0;
    std::uint32_t flashEnd = kWholeRange;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.name;
}

class ImportLayout : public testing::TestWithParam<LayoutCase> {
  protected:
    TempDir dir_;
    StoreBuffer store_;
    RandomFiller random_{42};
};

// Blocks, total, header marks, end marker, and every byte: the data of the
// records in range (a later record wins) and 0xFF wherever no record wrote.
TEST_P(ImportLayout, BuildsTheChain) {
    const LayoutCase& c = GetParam();
    const auto path = dir_.write("image.mot", SRecordFile(c.records));
    const auto result = ImportSRecordsInto(store_.span(), path, c.flashStart, c.flashEnd, random_);
    ASSERT_EQ(result.status, ImportStatus::Loaded);

    const auto blocks = ReadBack(store_.view());
    std::vector<Block> layout;
    std::uint32_t total = 0;
    for (const auto& b : blocks) {
        layout.push_back({b.start, b.end, b.byteCount});
        total += b.byteCount;
    }
    EXPECT_EQ(layout, c.blocks);
    EXPECT_EQ(TotalByteCount(store_.view()), total);

    std::map<std::uint32_t, std::uint8_t> written;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        // Mirrors the import's own rule: the top address byte is dropped first, and then the
        // record's start address alone decides. With the range 0x1000 to 0xFFFF, a 32-byte record
        // at 0xFFF0 counts in full, including the bytes from 0xFFFF to 0x1000F.
        const std::uint32_t address = c.records[i].address & 0xFFFFFF;
        if (address < c.flashStart || address >= c.flashEnd) continue;
        const auto data = RecordData(i, c.records[i].size);
        for (std::size_t j = 0; j < data.size(); ++j) written[address + j] = data[j];
    }
    // Counts the recorded bytes met in the blocks: one that no block holds makes the sum too
    // small, and one held by two blocks makes it too large.
    std::size_t seen = 0;
    for (const auto& b : blocks) {
        for (std::uint32_t j = 0; j < b.byteCount; ++j) {
            const auto it = written.find(b.start + j);
            const std::uint8_t expected = it == written.end() ? kEmptyByte : it->second;
            seen += it != written.end();
            // Covers the padding and the gaps between records too; a byte without a record must
            // read as empty after descrambling.
            ASSERT_EQ(b.bytes[j], expected) << "address 0x" << std::hex << b.start + j;
        }
    }
    EXPECT_EQ(seen, written.size()) << "every accepted byte lies in exactly one block";

    BlockChain chain(store_.view());
    // Holds the place where the marker would stand if the chain had no block; each block then
    // moves it behind its own data.
    std::size_t markerOffset = kFirstHeaderOffset;
    while (const auto block = chain.next()) {
        // The raw bytes are compared instead of BlockHeader fields, so a shift in the stored
        // layout shows up even if loading and storing were changed together.
        const std::uint8_t* header = store_.view().data() + block->headerOffset;
        for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(header[i] & 0x80);
        for (std::size_t i : {6, 7, 8, 9, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
            EXPECT_EQ(header[i], 0x80) << "header byte " << i;
        for (std::size_t i : {10, 11, 26, 27, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51})
            EXPECT_EQ(header[i], 0) << "header byte " << i;
        if (block->headerOffset != kFirstHeaderOffset) {
            // Only the first header carries the total of the whole store; later ones keep 0 in
            // that field.
            EXPECT_EQ(LoadBlockHeader(store_.view(), block->headerOffset)->TotalByteCount, 0u);
        }
        markerOffset = block->headerOffset + kBlockHeaderSize + block->ByteCount;
    }
    for (std::size_t i = 0; i < kEndMarkerSize; ++i)
        EXPECT_EQ(store_.view()[markerOffset + i], kEmptyByte) << "end marker byte " << i;
}

// The step between two records is measured from start to start: 256 stays in the block, 257 opens
// a new one. The first block starts at its record's exact address (0x45), later ones are rounded
// down to a multiple of 0x80 (0x1045 gives 0x1000). Padding fills up the last chunk and adds a
// full one if the data already ends on a chunk, so eight 16-byte records, 0x80 bytes, take 0x100.
INSTANTIATE_TEST_SUITE_P(
    Records, ImportLayout,
    testing::Values(
        LayoutCase{"OneBlockWithGap", {{0x0, 16}, {0x10, 16}, {0x100, 16}}, {{0x0, 0x180, 0x180}}},
        LayoutCase{"StepOf256StaysInBlock", {{0x0, 16}, {0x100, 16}}, {{0x0, 0x180, 0x180}}},
        LayoutCase{"StepOf257OpensAlignedBlock",
                   {{0x0, 16}, {0x101, 16}},
                   {{0x0, 0x80, 0x80}, {0x100, 0x180, 0x80}}},
        LayoutCase{
            "StepOf384", {{0x0, 16}, {0x180, 16}}, {{0x0, 0x80, 0x80}, {0x180, 0x200, 0x80}}},
        LayoutCase{"ExactMultipleGetsAnotherChunk",
                   {{0x00, 16},
                    {0x10, 16},
                    {0x20, 16},
                    {0x30, 16},
                    {0x40, 16},
                    {0x50, 16},
                    {0x60, 16},
                    {0x70, 16}},
                   {{0x0, 0x100, 0x100}}},
        LayoutCase{"FirstBlockUnalignedLaterAligned",
                   {{0x45, 16}, {0x1045, 16}},
                   {{0x45, 0xC5, 0x80}, {0x1000, 0x1080, 0x80}}},
        LayoutCase{"StepBackwardsOpensBlock",
                   {{0x200, 16}, {0x100, 16}},
                   {{0x200, 0x280, 0x80}, {0x100, 0x180, 0x80}}},
        LayoutCase{"TopAddressByteIgnored", {{0x08000000, 16}, {0x10, 16}}, {{0x0, 0x80, 0x80}}},
        LayoutCase{"FlashRangeBoundaries",
                   {{0xFF0, 16}, {0x1000, 16}, {0xFFF0, 32}, {0x10000, 16}},
                   {{0x1000, 0x1080, 0x80}, {0xFF80, 0x10080, 0x100}},
                   0x1000,
                   0xFFFF},
        LayoutCase{"LongestRecord", {{0x0, kMaxRecordData}}, {{0x0, 0x100, 0x100}}},
        LayoutCase{"TopOfFlashAddressSpace", {{0xFFFFF0, 32}}, {{0xFFFFF0, 0x1000070, 0x80}}}),
    [](const auto& info) { return info.param.name; });

TEST(ImportHeader, KeepsTheAddressDigitsOfEachBlocksFirstRecord) {
    TempDir dir;
    StoreBuffer store;
    RandomFiller random(7);
    const auto path = dir.write(
        "image.mot", S3Line(0x45, Pattern(16, 0)) + "\n" + S3Line(0x0800abcd, {1, 2, 3}) + "\n");
    ASSERT_EQ(ImportSRecordsInto(store.span(), path, 0, kWholeRange, random).status,
              ImportStatus::Loaded);
    BlockChain chain(store.view());
    // The digits keep the record's address without its top byte, but not rounded: the second block
    // starts at 0xAB80 while its text says 00ABCD. Each digit is stored with its top bit set.
    for (const std::string digits : {"000045", "00ABCD"}) {
        const auto block = chain.next();
        ASSERT_TRUE(block);
        const auto header = LoadBlockHeader(store.view(), block->headerOffset);
        for (std::size_t i = 0; i < digits.size(); ++i)
            EXPECT_EQ(header->AddressText[i], static_cast<std::uint8_t>(digits[i] | 0x80))
                << digits;
    }
}

TEST(FinishBlock, PadsToTheNextChunkAndScramblesThePadding) {
    struct Case {
        std::uint32_t start, end, pad;
    };
    // The padding is 128 minus the remainder of the length by 128, so it lies between 1 and 128
    // and is never 0. For 0x45 to 0x55 the length is 16 and the padding 0x70; an empty block gets
    // a full 128.
    for (const Case c : {Case{0x0, 0x1, 127}, Case{0x0, 0x7F, 1}, Case{0x0, 0x80, 128},
                         Case{0x45, 0x55, 0x70}, Case{0x100, 0x100, 128}}) {
        StoreBuffer store;
        std::fill_n(store.span().begin(), kImageStoreSize, kEmptyByte);
        // The key lies at the very start of the store, ahead of the first header. Setting key[i] =
        // i makes the scrambled value at each position easy to predict.
        for (std::size_t i = 0; i < kScrambleKeySize; ++i) store[i] = static_cast<std::uint8_t>(i);
        // ByteCount starts at 0 here, so the count checked further down can only have come from
        // FinishBlock.
        BlockHeader header{};
        header.StartAddress = c.start;
        header.EndAddress = c.end;
        ASSERT_TRUE(StoreBlockHeader(store.span(), kFirstHeaderOffset, header));

        EXPECT_EQ(FinishBlock(store.span(), kFirstHeaderOffset), c.pad) << c.start << "-" << c.end;
        const auto block = BlockChain(store.view()).next();
        ASSERT_TRUE(block);
        EXPECT_EQ(block->EndAddress, c.end + c.pad);
        EXPECT_EQ(block->ByteCount, block->EndAddress - block->StartAddress);
        // The data was all 0xFF, so every stored byte is 0xFF ^ key[j % 128].
        for (std::size_t j = 0; j < block->ByteCount; ++j)
            ASSERT_EQ(block->data[j], kEmptyByte ^ (j % kScrambleKeySize)) << j;
    }
}

TEST(FinishBlock, RefusesABlockThatWouldRunPastTheStore) {
    StoreBuffer store;
    BlockHeader header{};
    header.StartAddress = 0;
    // The data would need as many bytes as the whole store has, and the key and header already
    // take some of them.
    header.EndAddress = kImageStoreSize;
    ASSERT_TRUE(StoreBlockHeader(store.span(), kFirstHeaderOffset, header));
    // 0 cannot be mistaken for a padding length, as a finished block gets at least one byte.
    EXPECT_EQ(FinishBlock(store.span(), kFirstHeaderOffset), 0u);
    // The refusal must come before any change to the header, so EndAddress still holds the value
    // stored above.
    EXPECT_EQ(LoadBlockHeader(store.view(), kFirstHeaderOffset)->EndAddress, kImageStoreSize);
    // Here the header itself does not fit: only 10 bytes are left behind this offset.
    EXPECT_EQ(FinishBlock(store.span(), kImageStoreSize - 10), 0u);
}

struct RejectCase {
    std::string name;
    std::string contents;
    RejectReason reason;
    // Counted from 1 over all lines of the file, the header line included.
    std::size_t line;
    std::uint32_t flashStart = 0;
};

std::ostream& operator<<(std::ostream& out, const RejectCase& c) {
    return out << c.name;
}

std::string WithChar(std::string line, std::size_t pos, char c) {
    // The line was passed by value, so the shared constant it came from stays intact for the other
    // cases.
    line[pos] = c;
    return line;
}

const std::string kGood1 = S3Line(0x0, Pattern(16, 1));
const std::string kGood2 = S3Line(0x10, Pattern(16, 2));
// Uses kHeaderLine and kGood1 and must stay below them, since these strings are built at start-up
// in the order of their definitions. The good record puts data into the store before the bad line
// is met, so an empty store afterwards shows that the import cleared it.
const std::string kLead = kHeaderLine + "\n" + kGood1 + "\n";  // lines 1 and 2, data in the store

// Positions in an S3 line: the count is at 2 and 3, the address at 4 to 11, the data from 12 on,
// and the checksum in the last two characters. Changing the count of kGood2 from 15 to 1F promises
// 31 bytes where 21 follow, hence RunsPastLine. In "CountBelowFive" the checksum FB fits the count
// 04, so the count alone is wrong. Records after the termination line and outside the flash range
// are checked as well.
std::vector<RejectCase> RejectCases() {
    return {
        {"ChecksumWrong", kLead + WithChar(kGood2, kGood2.size() - 1, '0') + "\n",
         RejectReason::ChecksumMismatch, 3},
        {"DataByteChanged", kLead + WithChar(kGood2, 12, 'F') + "\n",
         RejectReason::ChecksumMismatch, 3},
        {"NonHexInCount", kLead + WithChar(kGood2, 3, 'G') + "\n", RejectReason::NonHexCharacter,
         3},
        {"NonHexInAddress", kLead + WithChar(kGood2, 9, 'x') + "\n", RejectReason::NonHexCharacter,
         3},
        {"NonHexInTopAddressByte", kLead + WithChar(kGood2, 4, ' ') + "\n",
         RejectReason::NonHexCharacter, 3},
        {"NonHexInData", kLead + WithChar(kGood2, 20, ':') + "\n", RejectReason::NonHexCharacter,
         3},
        {"NulInData", kLead + WithChar(kGood2, 21, '\0') + "\n", RejectReason::NonHexCharacter, 3},
        {"NonHexInChecksum", kLead + WithChar(kGood2, kGood2.size() - 2, 'Z') + "\n",
         RejectReason::NonHexCharacter, 3},
        {"CountBelowFive", kLead + "S30400000000FB\n", RejectReason::CountTooSmall, 3},
        {"CountZero", kLead + "S300\n", RejectReason::CountTooSmall, 3},
        {"RunsPastLine", kLead + kGood2.substr(0, kGood2.size() - 4) + "\n",
         RejectReason::RunsPastLine, 3},
        {"CountLargerThanLine", kLead + WithChar(kGood2, 3, 'F') + "\n", RejectReason::RunsPastLine,
         3},
        {"TwoRecordsOnOneLine", kLead + kGood2 + kGood2 + "\n", RejectReason::TextAfterRecord, 3},
        {"LongerThanAnyRecord", kLead + "S3" + std::string(3000, '0') + "\n",
         RejectReason::LineTooLong, 3},
        {"BadRecordAfterTermination", kLead + kTerminationLine + "\n" + "S3050000" + "\n",
         RejectReason::RunsPastLine, 4},
        {"BadRecordOutsideFlashRange", kLead + WithChar(kGood2, kGood2.size() - 1, '0') + "\n",
         RejectReason::ChecksumMismatch, 3, 0x1000},
    };
}

class ImportRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ImportRejects, WholeFileAndLeavesStoreEmpty) {
    const RejectCase& c = GetParam();
    TempDir dir;
    StoreBuffer store;
    RandomFiller random(1);
    const auto path = dir.write("bad.mot", c.contents);
    const auto result = ImportSRecordsInto(store.span(), path, c.flashStart, kWholeRange, random);
    EXPECT_EQ(result.status, ImportStatus::Rejected);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.line, c.line);
    // A fresh StoreBuffer holds 0x5A throughout, so this passes only if the import itself emptied
    // the whole store, the key at its start included.
    EXPECT_TRUE(store.allEmpty());
}

INSTANTIATE_TEST_SUITE_P(DamagedRecords, ImportRejects, testing::ValuesIn(RejectCases()),
                         [](const auto& info) { return info.param.name; });

// `smallBlocks` one-chunk blocks, then one sparse block of one-byte records
// 256 bytes apart up to step `lastStep`, whose last record has
// `lastRecordSize` bytes. Sizes are chosen to meet the end of the store.
std::string LargeImageFile(std::uint32_t smallBlocks, std::uint32_t lastStep,
                           std::size_t lastRecordSize) {
    // No header line is written, so the n-th record stands on line n; the size test computes its
    // expected line from that.
    std::string text;
    for (std::uint32_t i = 0; i < smallBlocks; ++i)
        text += S3Line(i * 0x10000, Pattern(16, 9)) + "\n";
    // Lies above the small blocks, which start 0x10000 apart from 0, for up to 64 of them. The
    // cases use at most 31, so addresses only rise and no address is given twice.
    constexpr std::uint32_t kSparseBase = 0x400000;
    for (std::uint32_t k = 0; k < lastStep; ++k)
        text += S3Line(kSparseBase + 256 * k, {0x5A}) + "\n";
    return text + S3Line(kSparseBase + 256 * lastStep, Pattern(lastRecordSize, 1)) + "\n";
}

TEST(ImportSize, LargestImageFillsTheStoreUpToItsEndMarker) {
    // 22 headers and 16374 chunks: the end marker takes the store's last 8 bytes.
    TempDir dir;
    StoreBuffer store;
    RandomFiller random(3);
    // 21 small blocks give 21 chunks. The sparse block is 256 * 8176 + 1 bytes long, which takes 2
    // * 8176 + 1 = 16353 chunks, for a sum of 16374 in 22 blocks.
    const auto path = dir.write("full.mot", LargeImageFile(21, 8176, 1));
    ASSERT_EQ(ImportSRecordsInto(store.span(), path, 0, kWholeRange, random).status,
              ImportStatus::Loaded);
    EXPECT_EQ(CheckBlockChain(store.view()), ChainStatus::Complete);
    EXPECT_EQ(TotalByteCount(store.view()),
              kImageStoreSize - kFirstHeaderOffset - 22 * kBlockHeaderSize - kEndMarkerSize);
    for (std::size_t i = kImageStoreSize - kEndMarkerSize; i < kImageStoreSize; ++i)
        EXPECT_EQ(store.view()[i], kEmptyByte);
}

TEST(ImportSize, ImageThatDoesNotFitIsRefusedAtItsLine) {
    struct Case {
        std::string name;
        std::uint32_t smallBlocks, lastStep;
        // With 128 bytes instead of 1, the last record ends exactly on a chunk, and the padding
        // rule then adds a whole further chunk: 16354 instead of 16353 in the sparse block.
        std::size_t lastRecordSize;
    };
    const std::vector<Case> cases = {
        {"one chunk more than the largest image", 21, 8176, 128},
        // 32 headers and 16370 chunks end exactly at the end of the store.
        {"no room left for the end marker", 31, 8169, 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        StoreBuffer store;
        RandomFiller random(3);
        const auto path =
            dir.write("over.mot", LargeImageFile(c.smallBlocks, c.lastStep, c.lastRecordSize));
        const auto result = ImportSRecordsInto(store.span(), path, 0, kWholeRange, random);
        EXPECT_EQ(result.status, ImportStatus::Rejected) << c.name;
        EXPECT_EQ(result.reason, RejectReason::ImageTooLarge) << c.name;
        // This is the file's last line, 8198 in the first case: until that record, the image still
        // fits.
        EXPECT_EQ(result.line, c.smallBlocks + c.lastStep + 1) << c.name;
        EXPECT_TRUE(store.allEmpty()) << c.name;
    }
}

// Every way a file can give no image, refused before any command: the store
// stays empty, and the text names the file and says why.
using test::RefusedFile;

std::string FileWith(const TempDir& dir, const std::string& contents) {
    return dir.write("firmware.mot", contents);
}

std::vector<RefusedFile> RefusedFiles() {
    const auto contents = [](std::string text) {
        // Captures the text by value, because the file is written only when the test calls `make`,
        // long after this helper has returned.
        return [text](const TempDir& dir) { return FileWith(dir, text); };
    };
    // Valid records of the short kinds with their own end record, so that only the missing S3 data
    // can be the reason for the refusal.
    const std::string s1Only = kHeaderLine + "\nS1130000285F245F2212226A000424290008237C2A\n" +
                               "S2140100000102030405060708090A0B0C0D0E0F10A9\nS9030000FC\n";
    // The literal is split after \x7F because a hex escape takes in all hex digits that follow,
    // and the E of ELF would be one.
    std::string binary =
        "\x7F"
        "ELF\x02\x01\x01";
    // Zeros and bytes from 0x80 to 0xBF only, so the added bytes contain neither a line feed nor
    // the letter S.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i % 7 == 0 ? 0 : 0x80 + i % 64);
    // The last line is 1026 characters long and has no line feed. It is refused although it does
    // not begin like a record and a good record precedes it.
    const std::string overLong = kHeaderLine + "\n" + kGood1 + "\n; " + std::string(1024, '#');
    std::vector<RefusedFile> cases = {
        {"missing", [](const TempDir& dir) { return (dir.path() / "missing.mot").string(); },
         ImportStatus::OpenFailed, RejectReason::SystemError, "{path}: No such file or directory"},
        {"a directory", [](const TempDir& dir) { return dir.path().string(); },
         ImportStatus::OpenFailed, RejectReason::SystemError, "{path}: Is a directory"},
        {"empty", contents(""), ImportStatus::NoRecords, RejectReason::EmptyFile,
         "{path} is empty"},
        {"S1 and S2 records only", contents(s1Only), ImportStatus::NoRecords,
         RejectReason::ShortRecordsOnly,
         "{path} holds S1/S2 records only: this radio needs S3 records (32-bit addresses)"},
        {"header and end records only", contents(kHeaderLine + "\n" + kTerminationLine + "\n"),
         ImportStatus::NoRecords, RejectReason::NoDataRecord, "{path} holds no data record"},
        {"binary", contents(binary), ImportStatus::NoRecords, RejectReason::NotSRecordFile,
         "{path} is not an S-record file"},
        {"plain text", contents("Release notes\nS1 fixes the squelch.\n\n"),
         ImportStatus::NoRecords, RejectReason::NotSRecordFile, "{path} is not an S-record file"},
        {"every record outside the flash range",
         contents(S3Line(0x0FFF, {1}) + "\n" + S3Line(0x2000, {2}) + "\n"), ImportStatus::NoRecords,
         RejectReason::OutsideFlashRange,
         "{path}: no record lies inside the flash range 001000\u2013002000", 0x1000, 0x2000},
        {"an address given twice",
         contents(S3Line(0x100, Pattern(16, 1)) + "\n" + S3Line(0x108, Pattern(16, 2)) + "\n"),
         ImportStatus::Rejected, RejectReason::AddressGivenTwice,
         "{path}: Mot file error in line 2: its record gives flash address 000108, which line 1 "
         "gave already"},
        {"addresses that differ in the top byte only",
         contents(kHeaderLine + "\n" + S3Line(0x08000200, Pattern(16, 1)) + "\n" +
                  S3Line(0x00000200, Pattern(16, 2)) + "\n"),
         ImportStatus::Rejected, RejectReason::AddressGivenTwice,
         "{path}: Mot file error in line 3: its record gives flash address 000200, which line 2 "
         "gave already"},
        {"a line over 1024 characters that is no record", contents(overLong),
         ImportStatus::Rejected, RejectReason::LineTooLong,
         "{path}: Mot file error in line 3: the line is longer than any S-record can be"},
    };
    // The platform's rows go through the same loop as the rest; the list is empty where the
    // platform has none.
    for (RefusedFile& c : test::PlatformRefusedFiles()) cases.push_back(std::move(c));
    return cases;
}

TEST(ImportRefusal, FileThatGivesNoImageIsRefusedWithItsReason) {
    for (const RefusedFile& c : RefusedFiles()) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && test::WhyNoOtherUser() != nullptr) {
            // Printed by hand, because GTEST_SKIP would end the whole test and with it the rows
            // that follow.
            std::printf("[  SKIPPED ] %s: %s\n", c.name.c_str(), test::WhyNoOtherUser());
            continue;
        }
        TempDir dir;
        const std::string path = c.make(dir);
        // Packs status, reason, store state and text into one string, as a string is all that
        // RunAsAnotherUser hands back. The store is created inside, so the same code serves both
        // ways of running it.
        const auto import = [&] {
            StoreBuffer store;
            RandomFiller random(5);
            const ImportResult result =
                ImportSRecordsInto(store.span(), path, c.flashStart, c.flashEnd, random);
            return std::to_string(static_cast<int>(result.status)) + "|" +
                   std::to_string(static_cast<int>(result.reason)) + "|" +
                   (store.allEmpty() ? "empty" : "written") + "|" +
                   ImportRefusalText(path, result, c.flashStart, c.flashEnd);
        };
        std::string text = c.text;
        // Replaces the first "{path}" only, whose length is 6, so a row's text must contain it
        // once.
        text.replace(text.find("{path}"), 6, path);
        const std::string expected = std::to_string(static_cast<int>(c.status)) + "|" +
                                     std::to_string(static_cast<int>(c.reason)) + "|empty|" + text;
        // If the other user could not be used, "no child" is compared; it never equals the
        // expected text, so the row fails instead of passing unnoticed.
        EXPECT_EQ(c.asNobody ? test::RunAsAnotherUser(import).value_or("no child") : import(),
                  expected);
    }
}

// A step back onto addresses no record gave yet opens a block of its own, as
// any step back does; its chunk may overlap an earlier block's padding, which
// programs 0xFF there: nothing, as programming only clears bits.
TEST(ImportRefusal, StepsBackOntoNewAddressesStayAllowed) {
    struct Case {
        std::string name;
        std::vector<Record> records;
        // In file order. In the first case 0x0 and 0x100 share the block from 0x0 to 0x180, and
        // the step back to 0x80 opens a second one inside its range. In the second case the first
        // block keeps its unrounded start 0x110.
        std::vector<std::uint32_t> blockStarts;
    };
    const std::vector<Case> cases = {
        {"into the gap of a block", {{0x0, 16}, {0x100, 16}, {0x80, 16}}, {0x0, 0x80}},
        {"right below the record before", {{0x110, 16}, {0x100, 16}}, {0x110, 0x100}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoreBuffer store;
        RandomFiller random(5);
        const auto result = ImportSRecordsInto(
            store.span(), dir.write("back.mot", SRecordFile(c.records)), 0, kWholeRange, random);
        ASSERT_EQ(result.status, ImportStatus::Loaded) << c.name;
        std::vector<std::uint32_t> starts;
        // ReadBack also expects the chain to end as Complete, so overlapping address ranges must
        // not disturb the walk.
        for (const auto& block : ReadBack(store.view())) starts.push_back(block.start);
        EXPECT_EQ(starts, c.blockStarts) << c.name;
    }
}

// The record a later one overlaps is named by its line, also when blocks lie
// between them; the address is the first one given twice.
TEST(ImportRefusal, RecordsGivingAnAddressTwiceNameBothLines) {
    struct Case {
        std::string name;
        std::vector<Record> records;  // lines 2, 3, ... after the header line
        std::size_t line, earlierLine;
        // The lowest repeated address, not the start of the refused record: 32 bytes from 0x100
        // first meet the record at 0x110 there.
        std::uint32_t address;
    };
    const std::vector<Case> cases = {
        {"the same record twice", {{0x100, 16}, {0x100, 16}}, 3, 2, 0x100},
        {"a record inside a longer one of its block", {{0x0, 200}, {0x10, 16}}, 3, 2, 0x10},
        {"back into an earlier block",
         {{0x0, 16}, {0x1000, 16}, {0x2000, 16}, {0x8, 4}},
         5,
         2,
         0x8},
        {"reaching into a record given before", {{0x110, 16}, {0x100, 32}}, 3, 2, 0x110},
        {"the second of two earlier records", {{0x0, 16}, {0x10, 16}, {0x1C, 8}}, 4, 3, 0x1C},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoreBuffer store;
        RandomFiller random(5);
        const auto result = ImportSRecordsInto(
            store.span(), dir.write("twice.mot", SRecordFile(c.records)), 0, kWholeRange, random);
        EXPECT_EQ(result.status, ImportStatus::Rejected) << c.name;
        EXPECT_EQ(result.reason, RejectReason::AddressGivenTwice) << c.name;
        EXPECT_EQ(result.line, c.line) << c.name;
        EXPECT_EQ(result.earlierLine, c.earlierLine) << c.name;
        EXPECT_EQ(result.address, c.address) << c.name;
        EXPECT_TRUE(store.allEmpty()) << c.name;
    }
}

TEST(ImportLines, LineEndingsAndOtherLinesDoNotMatter) {
    // Exactly as long as a line may be. With its carriage return it is one character longer and
    // must still pass, as that character does not count.
    const std::string longestOther = "; " + std::string(LineReader::kMaxLineLength - 2, '#');
    // Mixes in an S1 record, which is passed over when S3 records are present, and leaves the last
    // record without a line end.
    const std::string records = S3Line(0x100, Pattern(16, 1)) + "\r\n" + longestOther + "\r\n" +
                                "S1130000285F245F2212226A000424290008237C2A\r\n" +
                                S3Line(0x110, Pattern(16, 2));
    TempDir dir;
    StoreBuffer store;
    RandomFiller random(5);
    ASSERT_EQ(
        ImportSRecordsInto(store.span(), dir.write("crlf.mot", records), 0, kWholeRange, random)
            .status,
        ImportStatus::Loaded);
    const auto blocks = ReadBack(store.view());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].end, 0x180u);
    // The second record starts 0x10 after the block's start, so its bytes are at 16 to 31; finding
    // them there shows that the lines between did not break the block.
    EXPECT_EQ(std::vector<std::uint8_t>(blocks[0].bytes.begin() + 16, blocks[0].bytes.begin() + 32),
              Pattern(16, 2));
}

// Damage of any kind anywhere in a file ends in one of two states: a sound
// chain, or an empty store. Never anything in between, never a crash.
TEST(ImportDamage, RandomDamageLeavesASoundChainOrAnEmptyStore) {
    const std::string original = SRecordFile({{0x45, 16}, {0x55, 32}, {0x400, 250}, {0x100, 7}});
    // The standard fixes the sequence this generator yields for a seed, so each run makes the same
    // damage and a failure can be repeated.
    std::mt19937 random(2024);
    const char replacements[] = {'0', '9', 'A', 'f', 'G', 'S', '3', '\n', '\r', ' ', '\0', '\xFF'};
    TempDir dir;
    // Shared by all rounds: a refused round must also clear away the image that an earlier round
    // loaded.
    StoreBuffer store;
    RandomFiller filler(9);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 120; ++round) {
        std::string damaged = original;
        // One to three edits per round, each a replacement, an insertion or a deletion at a random
        // place. The text is far longer than three characters, so the modulo below never divides
        // by zero.
        for (int edits = 1 + round % 3; edits > 0; --edits) {
            const std::size_t pos = random() % damaged.size();
            // The array has no terminating zero of its own; its '\0' is one of the twelve
            // replacements and is drawn like the others.
            const char c = replacements[random() % sizeof replacements];
            switch (random() % 3) {
                case 0:
                    damaged[pos] = c;
                    break;
                case 1:
                    damaged.insert(damaged.begin() + static_cast<long>(pos), c);
                    break;
                default:
                    damaged.erase(pos, 1);
                    break;
            }
        }
        const auto result = ImportSRecordsInto(store.span(), dir.write("damaged.mot", damaged), 0,
                                               kWholeRange, filler);
        if (result.status == ImportStatus::Loaded) {
            ++loaded;
            EXPECT_EQ(CheckBlockChain(store.view()), ChainStatus::Complete) << damaged;
        } else {
            ++refused;
            EXPECT_TRUE(store.allEmpty()) << damaged;
        }
    }
    // Both outcomes must have occurred, or the damage did not probe anything.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// The process-wide import: the store an update writes, the FlashRange in
// force, the boxes and the log.
class ImportSRecordsTest : public testing::Test {
  protected:
    // Saves the process-wide values before anything is changed, then routes boxes and log lines
    // into the fixture, where tests can compare them and no real box waits for an answer.
    void SetUp() override {
        savedStart_ = FlashStartValue;
        savedEnd_ = ConfigBlock.FlashEndValue;
        savedLevel_ = LogLevel();
        SetLogLevel('1');
        SetDebugOutputSink([this](std::string_view line) { log_ += line; });
        SetMessageBoxHandler([this](const std::string& text, BoxIcon icon, const std::string&) {
            boxes_.push_back({text, icon});
        });
    }
    void TearDown() override {
        // Both callbacks hold `this`, so they are taken out before the fixture is destroyed; a
        // later message would otherwise reach a dead object.
        SetMessageBoxHandler({});
        SetDebugOutputSink({});
        SetLogLevel(savedLevel_);
        FlashStartValue = savedStart_;
        ConfigBlock.FlashEndValue = savedEnd_;
        // The store outlives the fixture too; emptying it keeps one test's image out of the next.
        std::fill_n(TheImageStore().begin(), kImageStoreSize, kEmptyByte);
    }
    static bool StoreAllEmpty() {
        const auto store = TheImageStore();
        return std::all_of(store.begin(), store.end(), [](auto b) { return b == kEmptyByte; });
    }
    // Fills the process-wide store with two blocks, at 0x0 and 0x4000. Tests of refusals call it
    // first, since an empty store afterwards proves nothing unless it held an image before. It
    // raises no box, so the box counts in those tests belong to the refused file alone.
    std::string loadGoodImage() {
        const auto path = dir_.write("good.mot", SRecordFile({{0x0, 32}, {0x4000, 32}}));
        EXPECT_EQ(ImportSRecords(path), 1);
        EXPECT_FALSE(ImageStoreEmpty(TheImageStore()));
        return path;
    }

    struct Box {
        std::string text;
        BoxIcon icon;
    };
    TempDir dir_;
    std::vector<Box> boxes_;
    std::string log_;
    std::uint32_t savedStart_ = 0, savedEnd_ = 0;
    char savedLevel_ = '0';
};

TEST_F(ImportSRecordsTest, MissingFileShowsTheOpenErrorWithItsNameAndEmptiesTheStore) {
    loadGoodImage();
    const std::string path = (dir_.path() / "nothing.mot").string();
    EXPECT_EQ(ImportSRecords(path), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    // A file that cannot be opened gets a heading of its own and no icon; a file that was read and
    // refused gets the error icon and the closing sentence about the image.
    EXPECT_EQ(boxes_[0].text, "Mot file open error\n" + path + ": No such file or directory");
    EXPECT_EQ(boxes_[0].icon, BoxIcon::None);
    // The kept reason is the bare text with the path, without the box's heading; the log must
    // contain the same text.
    EXPECT_EQ(ImageImportRefusal(), path + ": No such file or directory");
    EXPECT_NE(log_.find(ImageImportRefusal()), std::string::npos) << log_;
    EXPECT_TRUE(StoreAllEmpty());
}

TEST_F(ImportSRecordsTest, DamagedFileShowsItsLineLogsItAndEmptiesTheStore) {
    loadGoodImage();
    const auto path =
        dir_.write("bad.mot", kLead + WithChar(kGood2, kGood2.size() - 1, '0') + "\n");
    EXPECT_EQ(ImportSRecords(path), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes_[0].text,
              "Mot file error in line 3: the record's checksum is wrong. "
              "No firmware image was loaded.");
    EXPECT_NE(log_.find(boxes_[0].text), std::string::npos) << log_;
    EXPECT_TRUE(StoreAllEmpty());
}

// The imported image replaces the built-in one for the run, in a store of its
// own: the program's data keeps the image it carries.
TEST_F(ImportSRecordsTest, LeavesTheBuiltInImageAsItIs) {
    const auto builtIn = BuiltInImageStore();
    // A copy of the bytes, because `builtIn` only refers to the store and would follow any change
    // made to it.
    const std::vector<std::uint8_t> carried(builtIn.begin(), builtIn.end());
    loadGoodImage();
    // Different addresses show that the import switched to another store and did not write over
    // the built-in one.
    EXPECT_NE(TheImageStore().data(), builtIn.data());
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), builtIn.begin()));
    EXPECT_EQ(ReadBack(TheImageStore()).size(), 2u);
}

TEST_F(ImportSRecordsTest, UsesTheFlashRangeInForceAtTheCall) {
    // Set before the call because the import takes the range from these two variables. The start
    // is inclusive and the end exclusive: of the records at 0x0, 0x1000 and 0x2000, only the
    // middle one is taken. TearDown puts the old values back.
    FlashStartValue = 0x1000;
    ConfigBlock.FlashEndValue = 0x2000;
    const auto path = dir_.write("range.mot", SRecordFile({{0x0, 16}, {0x1000, 16}, {0x2000, 16}}));
    EXPECT_EQ(ImportSRecords(path), 1);
    const auto blocks = ReadBack(TheImageStore());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 0x1000u);
    EXPECT_EQ(blocks[0].end, 0x1080u);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ImportSRecordsTest, SecondImportStartsAfreshWithANewKey) {
    loadGoodImage();
    // Copied before the second import, which replaces the key along with the image.
    std::vector<std::uint8_t> firstKey(TheImageStore().begin(),
                                       TheImageStore().begin() + kScrambleKeySize);
    const auto path = dir_.write("second.mot", SRecordFile({{0x8000, 16}}));
    EXPECT_EQ(ImportSRecords(path), 1);
    EXPECT_FALSE(std::equal(firstKey.begin(), firstKey.end(), TheImageStore().begin()));
    const auto blocks = ReadBack(TheImageStore());
    // The first image had two blocks. A single block and a total of 0x80 show that nothing of it
    // was carried over.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 0x8000u);
    EXPECT_EQ(TotalByteCount(TheImageStore()), 0x80u);
}

TEST_F(ImportSRecordsTest, FileWithoutAnImageIsRefusedWithItsReasonAndEmptiesTheStore) {
    loadGoodImage();
    const std::string path = dir_.write("notes.txt", "Release notes\n");
    EXPECT_EQ(ImportSRecords(path), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, path + " is not an S-record file. No firmware image was loaded.");
    EXPECT_EQ(boxes_[0].icon, BoxIcon::Error);
    EXPECT_EQ(ImageImportRefusal(), path + " is not an S-record file");
    EXPECT_TRUE(StoreAllEmpty());
    // A later file that loads leaves no reason behind.
    loadGoodImage();
    // The reason belongs to the latest import only, so a successful one must reset it to an empty
    // text.
    EXPECT_EQ(ImageImportRefusal(), "");
}

// What an "Open firmware..." of the window needs: a refused file leaves the
// image in use as it was; a loaded one comes in a store of its own.
TEST_F(ImportSRecordsTest, FirmwareFileImportLeavesTheStoreInUseAlone) {
    loadGoodImage();
    const auto inUse = TheImageStore();
    // `inUse` refers to the live store, so its contents are copied for the comparison at the end.
    const std::vector<std::uint8_t> before(inUse.begin(), inUse.end());

    const FirmwareImport refused = ImportFirmwareFile(
        dir_.write("s1.mot", "S1130000285F245F2212226A000424290008237C2A\n"), 0, kWholeRange);
    // A refusal comes back in the result itself, as a null store with a text; the caller decides
    // what to show.
    EXPECT_EQ(refused.store, nullptr);
    EXPECT_NE(refused.refusal.find("holds S1/S2 records only"), std::string::npos)
        << refused.refusal;

    const FirmwareImport loaded =
        ImportFirmwareFile(dir_.write("other.mot", SRecordFile({{0x8000, 16}})), 0, kWholeRange);
    // Must hold before the store is used below. Success and refusal exclude each other: with a
    // store present, the refusal text is empty.
    ASSERT_NE(loaded.store, nullptr);
    EXPECT_EQ(loaded.refusal, "");
    EXPECT_EQ(ReadBack(loaded.store->span()).at(0).start, 0x8000u);

    // Checks both the place and the bytes: neither of the two imports may have swapped the store
    // in use or written to it.
    EXPECT_EQ(TheImageStore().data(), inUse.data());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), TheImageStore().begin()));
    // Unlike ImportSRecords, neither call raised a message box, not even for the refused file.
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace pellion
