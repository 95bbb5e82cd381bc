/*
 * Tests PackProgram, which applies field edits and an S-record image to a program file held in
 * memory. A miniature ELF file carrying the built-in block stands for the program; after packing,
 * BlockOf takes the block out again and Descrambled undoes the store's scrambling, so results are
 * compared as plain fields and flash bytes. The refusal cases check both the message and that the
 * program bytes are the same as before. Packing changes the vector in place, so tests that compare
 * results start from separate copies.
 */
#include "pack_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "block/text_slot.h"
#include "image/image_store.h"
#include "pack/elf_fixture.h"
#include "pack/pack_test_support.h"

namespace pellion {
namespace {

using test::S3Records;
using test::ScratchDir;

// A program file in miniature: some code and the block as the program is built with it.
std::vector<std::uint8_t> FreshProgram() {
    const auto* block = reinterpret_cast<const std::uint8_t*>(&ConfigBlock);
    return test::MakeElf({{".text", {0x90, 0x90, 0xC3}},
                          {".pellion_config", {block, block + sizeof(ConfigBlockLayout)}}})
        .bytes;
}

// Copies the block out, because bytes inside the file vector need not be aligned for the layout.
// The check is an EXPECT since the function returns a value, which ASSERT macros do not allow.
std::unique_ptr<ConfigBlockLayout> BlockOf(const std::vector<std::uint8_t>& program) {
    const SectionLookup lookup = LocateConfigBlock(program);
    EXPECT_TRUE(lookup.found()) << lookup.error;
    auto block = std::make_unique<ConfigBlockLayout>();
    std::memcpy(block.get(), program.data() + lookup.range.fileOffset, sizeof *block);
    return block;
}

// An edit without a value sets the field to its unset placeholder, which is different from an edit
// with an empty text.
FieldEdit Edit(std::string_view option, std::optional<std::string> value) {
    return {FindBlockField(option), std::move(value)};
}

// The image as the write procedure sees it: address -> descrambled byte, per block.
struct Block {
    std::uint32_t start;
    std::vector<std::uint8_t> bytes;
};

// The key is the first kScrambleKeySize bytes of the store, and the XOR starts again at key byte 0
// for each block. The bytes are copied, so the result does not depend on the block staying alive.
std::vector<Block> Descrambled(const ConfigBlockLayout& block) {
    const ConstImageStoreSpan store(block.ImageStore, kImageStoreSize);
    std::vector<Block> blocks;
    BlockChain chain(store);
    while (const auto view = chain.next()) {
        Block out{view->StartAddress, {}};
        for (std::size_t j = 0; j < view->ByteCount; ++j)
            out.bytes.push_back(view->data[j] ^ store[j % kScrambleKeySize]);
        blocks.push_back(std::move(out));
    }
    // The loop also ends when the chain is broken, so the status has to tell a proper end from
    // damage.
    EXPECT_EQ(chain.status(), ChainStatus::Complete);
    return blocks;
}

class PackProgramTest : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::vector<std::uint8_t> program = FreshProgram();

    // The same file name is used each time, so a second call within a test replaces the first
    // image.
    std::string SRecordFile(std::string_view text) {
        const std::string path = scratch.file("image.s3");
        test::WriteFile(path, text);
        return path;
    }
};

TEST_F(PackProgramTest, WritesFieldsAndImportsWithThePackedFlashRange) {
    const auto below = test::RandomBytes(64, 1);    // at 0x0F00: below the packed start
    const auto inside = test::RandomBytes(300, 2);  // at 0x1000
    const auto above = test::RandomBytes(32, 3);    // at 0x4000: the packed end, exclusive
    PackRequest request;
    // The values are hexadecimal. The start is stored filled up to six digits, 001000, and the end
    // sets the number FlashEndValue as well as its text. The import must use this range, not the
    // one in the block before packing.
    request.edits = {Edit("model-code", "ABC123"), Edit("flash-start", "1000"),
                     Edit("flash-end", "4000"), Edit("line-settings", std::nullopt)};
    request.imagePath = SRecordFile(S3Records(0x0F00, below) + S3Records(0x1000, inside) +
                                    S3Records(0x4000, above));

    const PackOutcome outcome = PackProgram(program, request);
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.flashStart, 0x1000u);
    EXPECT_EQ(outcome.flashEnd, 0x4000u);

    const auto block = BlockOf(program);
    EXPECT_EQ(SlotText(block->ModelCode), "ABC123");
    EXPECT_EQ(SlotText(block->FlashStartText), "001000");
    EXPECT_EQ(block->FlashEndValue, 0x4000u);
    EXPECT_EQ(block->LineSettingsText[0], '&');
    // A field without an edit keeps its built-in value.
    EXPECT_EQ(SlotText(block->ModelName), SlotText(ConfigBlock.ModelName));

    const auto blocks = Descrambled(*block);
    // One block is left: the records at 0x0F00 lie below the start, and those at 0x4000 begin
    // exactly at the end, which is exclusive.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 0x1000u);
    ASSERT_EQ(blocks[0].bytes.size(), 384u);  // 300 bytes padded with 0xFF to 3 chunks
    EXPECT_TRUE(std::equal(inside.begin(), inside.end(), blocks[0].bytes.begin()));
    EXPECT_TRUE(std::all_of(blocks[0].bytes.begin() + 300, blocks[0].bytes.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
}

// The end text unset: the range ends at the stored number, as the program reads it.
TEST_F(PackProgramTest, UnsetFlashEndLeavesTheStoredNumberAsTheEnd) {
    PackRequest request;
    // With flash-end unset, the number given by flash-end-value decides. The record at 0x1F80 is
    // kept and the one at 0x2000 is dropped.
    request.edits = {Edit("flash-end-value", "2000"), Edit("flash-end", std::nullopt)};
    request.imagePath = SRecordFile(S3Records(0x1F80, test::RandomBytes(32, 4)) +
                                    S3Records(0x2000, test::RandomBytes(32, 5)));
    const PackOutcome outcome = PackProgram(program, request);
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.flashEnd, 0x2000u);
    const auto blocks = Descrambled(*BlockOf(program));
    ASSERT_EQ(blocks.size(), 1u);
    // The 32 bytes are filled up to one chunk of 128, which ends exactly at 0x2000.
    EXPECT_EQ(blocks[0].bytes.size(), 128u);
}

TEST_F(PackProgramTest, KeyIsFreshUnlessASeedIsGiven) {
    const std::string image = SRecordFile(S3Records(0x0, test::RandomBytes(256, 6)));
    // Each call packs a new copy of the same program with the same image, so the seed is the only
    // input that differs.
    const auto packWith = [&](std::optional<std::uint64_t> seed) {
        std::vector<std::uint8_t> copy = FreshProgram();
        PackRequest request;
        request.imagePath = image;
        request.seed = seed;
        EXPECT_EQ(PackProgram(copy, request).error, "");
        return copy;
    };
    // The whole programs are compared, so an equal seed must repeat every byte, padding and key
    // included.
    EXPECT_EQ(packWith(42), packWith(42));
    EXPECT_NE(packWith(42), packWith(43));
    const auto first = BlockOf(packWith(std::nullopt));
    const auto second = BlockOf(packWith(std::nullopt));
    // Two packs without a seed must differ in the key at the front of the store, yet give the same
    // flash bytes once descrambled.
    EXPECT_NE(std::memcmp(first->ImageStore, second->ImageStore, kScrambleKeySize), 0);
    EXPECT_EQ(Descrambled(*first)[0].bytes, Descrambled(*second)[0].bytes);
}

TEST_F(PackProgramTest, EmptyImageClearsTheStore) {
    PackRequest request;
    request.imagePath = SRecordFile(S3Records(0x0, test::RandomBytes(64, 7)));
    ASSERT_EQ(PackProgram(program, request).error, "");
    // Makes sure there is an image to remove; otherwise the second half would prove nothing.
    ASSERT_FALSE(
        ImageStoreEmpty(ConstImageStoreSpan(BlockOf(program)->ImageStore, kImageStoreSize)));

    PackRequest empty;
    empty.emptyImage = true;
    ASSERT_EQ(PackProgram(program, empty).error, "");
    const auto block = BlockOf(program);
    // The whole store is checked, so neither the key nor bytes of the earlier image may remain
    // anywhere in it.
    EXPECT_TRUE(std::all_of(std::begin(block->ImageStore), std::end(block->ImageStore),
                            [](std::uint8_t b) { return b == 0xFF; }));
}

struct RefusalCase {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> edits;
    std::optional<std::string> image;  // S-record text; "<missing>" for no file
    const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.what;
}

// Joins the fixture's program and scratch directory with a parameter, which TEST_P needs.
class PackRefusalTest : public PackProgramTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PackRefusalTest, RefusesWithAClearMessageAndChangesNothing) {
    const RefusalCase& c = GetParam();
    PackRequest request;
    for (const auto& [option, value] : c.edits) request.edits.push_back(Edit(option, value));
    // Without an image text no path is set, so those cases test the edits alone.
    if (c.image) {
        request.imagePath =
            *c.image == "<missing>" ? scratch.file("missing.s3") : SRecordFile(*c.image);
    }
    // Taken before the call, because a refusal must leave no partial edit. In the last case
    // model-code is good but mode-flags has 2 characters instead of 8, and the good edit must not
    // show either.
    const std::vector<std::uint8_t> before = program;
    const PackOutcome outcome = PackProgram(program, request);
    EXPECT_NE(outcome.error.find(c.error), std::string::npos)
        << c.what << ": expected \"" << c.error << "\" in \"" << outcome.error << "\"";
    EXPECT_TRUE(program == before) << c.what << ": the program bytes changed";
}

// Sixteen data bytes make an S3 record with byte count 0x15: 4 address bytes, 16 data bytes and 1
// checksum byte. At address 0x10 the right checksum is 0x3A, so the record ending in 00 is
// refused. Records at 0x0 and 0x8 overlap from address 8 on, which is the address the message
// gives.
const std::vector<std::uint8_t> kSixteen(16, 0x5A);

// Some cases sit right at a limit: 22 characters where 21 fit, an image as large as the whole
// store, which leaves no room for key and headers, and a range whose start equals its exclusive
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRefusalTest,
    ::testing::Values(
        RefusalCase{"over-long value",
                    {{"model-name", std::string(22, 'M')}},
                    std::nullopt,
                    "--model-name \"MMMMMMMMMMMMMMMMMMMMMM\": 22 characters; ModelName holds at "
                    "most 21"},
        RefusalCase{"bad record checksum",
                    {},
                    S3Records(0x0, kSixteen) + "S315000000105A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A00\n",
                    "line 2: the record's checksum is wrong"},
        RefusalCase{"record shorter than its count",
                    {},
                    "S31500000000AABB\n",
                    "line 1: the record is shorter than its byte count says"},
        RefusalCase{"image larger than the store",
                    {},
                    S3Records(0x0, std::vector<std::uint8_t>(kImageStoreSize, 0)),
                    "does not fit into the 2097152-byte image store"},
        RefusalCase{"no record inside the range",
                    {{"flash-start", "1000"}, {"flash-end", "FFFF"}},
                    S3Records(0x20000, kSixteen),
                    "no record lies inside the flash range 001000\u201300FFFF"},
        RefusalCase{
            "missing S-record file", {}, "<missing>", "missing.s3: No such file or directory"},
        RefusalCase{"S1 records only",
                    {},
                    "S1130000285F245F2212226A000424290008237C2A\n",
                    "holds S1/S2 records only: this radio needs S3 records (32-bit addresses)"},
        RefusalCase{"not an S-record file", {}, "Release notes\n", "is not an S-record file"},
        RefusalCase{"an address given twice",
                    {},
                    S3Records(0x0, kSixteen) + S3Records(0x8, kSixteen),
                    "line 2: its record gives flash address 000008, which line 1 gave already"},
        RefusalCase{"empty flash range",
                    {{"flash-start", "5000"}, {"flash-end", "5000"}},
                    std::nullopt,
                    "the flash range 005000 - 005000 is empty"},
        RefusalCase{"a good field before a bad one",
                    {{"model-code", "OK"}, {"mode-flags", "1X"}},
                    std::nullopt,
                    "ModeFlags needs 8"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // The names are only the position in the list, so inserting a case renumbers those after
        // it; the description appears in the failure messages.
        return "case" + std::to_string(info.index);
    });

TEST(PackProgram, RefusesAFileThatIsNotAPellionProgram) {
    // A sound ELF file, so the refusal is due to the absent section and not to the file format.
    std::vector<std::uint8_t> notOurs = test::MakeElf({{".data", {1, 2, 3}}}).bytes;
    const auto before = notOurs;
    const PackOutcome outcome = PackProgram(notOurs, {});
    EXPECT_EQ(outcome.error, "not a pellion program: the program has no section .pellion_config");
    EXPECT_TRUE(notOurs == before);
}

}  // namespace
}  // namespace pellion
