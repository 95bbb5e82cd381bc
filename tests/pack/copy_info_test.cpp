/*
 * Checks the text that RenderCopyInfo makes of a configuration block and a flash start address,
 * and the Crc32 function used to work out the checksums expected in it. Each rendering test takes
 * its own copy of the built-in block, edits fields in it, renders it and searches the text for
 * lines. The image tests first import generated S-records into the copy's store, so the report
 * reads what the importer really writes. The wording of the report is pinned here, so a change of
 * wording has to be made in both places.
 */
#include "app/copy_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "block/text_slot.h"
#include "block_fields.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "pack/pack_test_support.h"

namespace pellion {
namespace {

// The layout is over two megabytes with its image store, so the copy lives on the heap rather than
// on a test's stack. Edits to it leave the global ConfigBlock as built, and the next test starts
// from the same defaults.
std::unique_ptr<ConfigBlockLayout> DefaultBlock() {
    return std::make_unique<ConfigBlockLayout>(ConfigBlock);
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A missing line comes back as a marker text instead of an empty string, so the caller's
// comparison fails with a message that names the prefix looked for. The first matching line wins.
std::string LineStartingWith(const std::string& text, std::string_view prefix) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) return line;
    }
    return "<no line starting with \"" + std::string(prefix) + "\">";
}

// The span only points at the text, so the text must outlive it; the string literals passed here
// do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, MatchesZlibsCrc32) {
    EXPECT_EQ(Crc32(Bytes("")), 0u);
    // 0xCBF43926 is the well-known check value of this CRC for the digits 1 to 9; another bit
    // order or start value would miss it.
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    // Continued over pieces, it equals the CRC of the whole.
    EXPECT_EQ(Crc32(Bytes("6789"), Crc32(Bytes("12345"))), 0xCBF43926u);
}

// The two ends of the flash range come from different sources. The start is the argument, 0x1000,
// although FlashStartText says 000000; the end is FlashEndValue, 0x40000, although FlashEndText
// says FFFFFF. Keeping the texts and numbers apart shows which one the report uses.
TEST(RenderCopyInfo, ShowsEveryFieldOfTheBlock) {
    auto block = DefaultBlock();
    CopyToSlot(block->ModelName, "TEST-7");
    CopyToSlot(block->MatchVersion, "03.00.03");
    block->FlashEndValue = 0x40000;
    const std::string text = RenderCopyInfo(*block, 0x1000).text;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"  UsbDriverPattern:", "\"TRB-42K\""},
        {"  FlashEndValue:", "0x00040000"},
        {"  ModeFlags:", "\"1XX00000\""},
        {"  FlashEndText:", "\"FFFFFF\""},
        {"  FlashStartText:", "\"000000\""},
        {"  LineSettingsText:", "\"115200:8:N:1:D\""},
        {"  WindowTitle:", "\"Firmware Update for TRB-42K_BASEREWORK\""},
        {"  MatchVersion:", "\"03.00.03\""},
        {"  UpdateVersionLabel:", "\"Update Version : 03.01.00\""},
        {"  ModelCode:", "\"QZC51M\""},
        {"  ProtectedVersion:", "\"--.--\""},
        {"  ModelName:", "\"TEST-7\""},
        {"Flash range:", "001000 - 040000 (start inclusive, end exclusive)"},
    };
    for (const auto& [name, value] : expected) {
        const std::string line = LineStartingWith(text, name);
        // The value must follow a space and close the line: extra text after it fails, while the
        // width of the padding between name and value stays free.
        EXPECT_TRUE(line.ends_with(" " + value))
            << "expected " << name << " " << value << ", got: " << line;
    }
}

TEST(RenderCopyInfo, NamesUnsetFieldsAndEscapesOddBytes) {
    auto block = DefaultBlock();
    WritePlaceholder(block->FlashStartText);
    WritePlaceholder(block->LineSettingsText);
    // An empty text counts as unset for this field, without the placeholder that the two fields
    // above carry.
    block->ModelCode[0] = '\0';
    // One title covers four kinds of escape: the newline becomes \x0A, the tab \t, the quotes are
    // given a backslash, and the byte 0xFF becomes \xFF.
    CopyToSlot(block->WindowTitle, "Line\nbreak\tand \"\xFF\"");
    const std::string text = RenderCopyInfo(*block, 0).text;
    EXPECT_TRUE(Contains(LineStartingWith(text, "  FlashStartText:"),
                         "\"&        &\" (unset: the range starts at 0)"));
    EXPECT_TRUE(Contains(LineStartingWith(text, "  LineSettingsText:"), "(unset:"));
    EXPECT_TRUE(Contains(LineStartingWith(text, "  ModelCode:"),
                         "\"\" (unset: the radio's model name is used)"));
    EXPECT_TRUE(
        Contains(LineStartingWith(text, "  WindowTitle:"), R"("Line\x0Abreak\tand \"\xFF\"")"));
}

struct FlagsCase {
    std::string flags;
    std::vector<std::string> lines;  // each must appear in the report
};

TEST(RenderCopyInfo, ModeFlagsInWords) {
    // Position decides the meaning. In 0A721111 the characters are connection kind 0, unit A7, log
    // level 2, and then 1 for write status, version check, write mode and command sequence. The
    // literals with \xFF and \xB0 are split because a hex escape would otherwise swallow the
    // digits that follow. Unexpected characters must still get a wording: log level 9 reads as
    // debugger output, but the byte 0xB0 as off.
    const std::vector<FlagsCase> cases = {
        {"1XX00000",
         {"connection kind:      '1' USB: connects by itself to the port named by "
          "UsbDriverPattern",
          "unit code:            'X' none", "log level:            '0' off",
          "write-status check:   '0' SKIP", "version check:        '0' USE",
          "write-mode response:  '0' OK & CFLSD", "command sequence:     '0' Normal"}},
        {"0A721111",
         {"connection kind:      '0' serial", "unit code:            'A' '7' unit A7",
          "log level:            '2' log file", "write-status check:   '1' USE",
          "version check:        '1' SKIP", "write-mode response:  '1' OK Only",
          "command sequence:     '1' for AIS Unit"}},
        {"2XX1\xFF"
         "9Z0",
         {"log level:            '1' debugger output", "write-status check:   '\\xFF' SKIP",
          "version check:        '9' USE", "connection kind:      '2' serial"}},
        {"1XX\xB0"
         "0000",
         {"log level:            '\\xB0' off"}},
        {"1XX90000", {"log level:            '9' debugger output"}},
    };
    for (const FlagsCase& c : cases) {
        auto block = DefaultBlock();
        // Each case gives exactly eight characters, copied without a terminator; a shorter one
        // would leave default flags at the end.
        std::memcpy(block->ModeFlags, c.flags.data(), c.flags.size());
        const std::string text = RenderCopyInfo(*block, 0).text;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Contains(text, line))
                << "flags " << c.flags << ": no \"" << line << "\" in\n"
                << text;
    }
}

class ImageInfoTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    std::unique_ptr<ConfigBlockLayout> block = DefaultBlock();

    // Fills the block's store through the real importer, with a range wide enough that no test
    // record is dropped and a fixed random seed so that runs repeat. The function returns void
    // because ASSERT_EQ needs that; a failed assertion leaves this helper but not the test that
    // called it.
    void Import(const std::string& records) {
        const std::string path = scratch.file("image.s3");
        test::WriteFile(path, records);
        RandomFiller random(11);
        ASSERT_EQ(ImportSRecordsInto(ImageStoreSpan(block->ImageStore, kImageStoreSize), path, 0,
                                     0xFFFFFFFF, random)
                      .status,
                  ImportStatus::Loaded);
    }
};

TEST_F(ImageInfoTest, ListsBlocksAndTheCrcOfTheChunksWritten) {
    const auto first = test::RandomBytes(200, 1);   // block at 0x1000: 2 chunks
    const auto second = test::RandomBytes(100, 2);  // block at 0x3040, aligned to 0x3000: 2 chunks
    Import(test::S3Records(0x1000, first) + test::S3Records(0x3040, second));

    // The expected contents are built by hand: 200 bytes are filled up with 0xFF to 256, and the
    // 100 bytes for 0x3040 sit 0x40 into a block that starts at 0x3000, with 0xFF on both sides.
    std::vector<std::uint8_t> chunk1(first);
    chunk1.resize(256, 0xFF);
    std::vector<std::uint8_t> chunk2(256, 0xFF);
    std::copy(second.begin(), second.end(), chunk2.begin() + 0x40);

    struct Case {
        std::uint32_t flashStart, flashEnd;
        std::uint32_t crc;
        std::string written, skipped;
    };
    // Chunks are 128 bytes and are chosen by address, and the CRC runs on from one written chunk
    // to the next. For 0x1080 to 0x3080 these are the second chunk of block 1 and the first of
    // block 2, so 2 are written and 2 skipped.
    const std::vector<Case> cases = {
        {0, 0xFFFFFF, Crc32(chunk2, Crc32(chunk1)), "4 (512 bytes)", "0"},
        // The range cuts the second chunk of each block away.
        {0x1000, 0x1080, Crc32(std::span(chunk1).first(128)), "1 (128 bytes)", "3"},
        {0x1080, 0x3080, Crc32(std::span(chunk2).first(128), Crc32(std::span(chunk1).subspan(128))),
         "2 (256 bytes)", "2"},
    };
    for (const Case& c : cases) {
        block->FlashEndValue = c.flashEnd;
        const CopyInfo info = RenderCopyInfo(*block, c.flashStart);
        const std::string where = "range " + std::to_string(c.flashStart) + "-" +
                                  std::to_string(c.flashEnd) + ":\n" + info.text;
        EXPECT_TRUE(info.imageSound) << where;
        // The block list and totals describe the store, so they stay the same whatever the flash
        // range is.
        EXPECT_TRUE(Contains(info.text,
                             "  blocks: 2\n"
                             "  block 1: start 001000 end 001100 bytes 256\n"
                             "  block 2: start 003000 end 003100 bytes 256\n"
                             "  total bytes: 512\n"
                             "  TotalByteCount: 512\n"))
            << where;
        char crc[32];
        std::snprintf(crc, sizeof crc, "  CRC-32: %08X\n", c.crc);
        EXPECT_TRUE(Contains(info.text, crc)) << "expected " << crc << where;
        EXPECT_TRUE(Contains(info.text, "  chunks written: " + c.written)) << where;
        EXPECT_TRUE(Contains(info.text, "skipped outside the flash range: " + c.skipped)) << where;
    }
}

TEST_F(ImageInfoTest, ChunksFromSixteenMebibytesOnAreNotWritten) {
    Import(test::S3Records(0xFFFF80, test::RandomBytes(128, 3)));  // padded into 0x1000000
    // The end is set as high as it goes, so the range itself does not exclude the second chunk,
    // which starts at 0x1000000. Only the chunk at 0xFFFF80 may count as written.
    block->FlashEndValue = 0xFFFFFFFF;
    const std::string text = RenderCopyInfo(*block, 0).text;
    EXPECT_TRUE(Contains(text, "block 1: start FFFF80 end 1000080 bytes 256")) << text;
    EXPECT_TRUE(Contains(text, "chunks written: 1 (128 bytes)")) << text;
}

TEST_F(ImageInfoTest, EmptyAndDamagedStores) {
    // No image is said first, with the ways to give one; the fields keep
    // their names and values for the scripts that read them.
    const std::string empty = RenderCopyInfo(*block, 0).text;
    EXPECT_TRUE(empty.starts_with("No firmware image in this copy: ")) << empty;
    EXPECT_TRUE(Contains(empty, "--firmware=FILE")) << empty;
    EXPECT_TRUE(Contains(empty, "pellion-pack --image FILE")) << empty;
    EXPECT_TRUE(Contains(empty, "  blocks: 0\n  total bytes: 0\n")) << empty;
    EXPECT_TRUE(Contains(empty, "  CRC-32: 00000000\n")) << empty;

    Import(test::S3Records(0x0, test::RandomBytes(64, 4)));
    const std::string loaded = RenderCopyInfo(*block, 0).text;
    EXPECT_FALSE(Contains(loaded, "No firmware image")) << loaded;

    // A multiple of the 128-byte chunk, and positive even as a signed number, but far more than
    // the store can hold.
    const std::uint32_t huge = 0x7FFFFF80;
    std::memcpy(block->ImageStore + kFirstHeaderOffset + offsetof(BlockHeader, ByteCount), &huge,
                sizeof huge);
    const CopyInfo damaged = RenderCopyInfo(*block, 0);
    EXPECT_FALSE(damaged.imageSound);
    EXPECT_TRUE(Contains(damaged.text, "error: image store damaged")) << damaged.text;
}

}  // namespace
}  // namespace pellion
