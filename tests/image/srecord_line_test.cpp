/*
 * Checks which values ParseS3Record extracts from S3 lines and which status it gives to lines it
 * cannot decode. The parameterized cases compare address, address text and data with fixed
 * expectations. The classification tests look at the returned status alone, so they say nothing
 * about what a record holds after a failure.
 */
#include "image/srecord_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_test_support.h"

namespace pellion {
namespace {

using test::S3Line;

struct DecodeCase {
    std::string name;
    std::string line;
    std::uint32_t address;
    // Six digits with the letter case of the line and without the top address byte: "00abcd" goes
    // with address 0xABCD.
    std::string addressText;
    std::vector<std::uint8_t> data;
};

class S3RecordDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(S3RecordDecodes, AddressTextAndData) {
    const DecodeCase& c = GetParam();
    S3Record record;
    ASSERT_EQ(ParseS3Record(c.line, record), RecordStatus::Ok) << c.line;
    EXPECT_EQ(record.address, c.address) << c.line;
    EXPECT_EQ(record.addressText, c.addressText) << c.line;
    EXPECT_EQ(std::vector<std::uint8_t>(record.data().begin(), record.data().end()), c.data)
        << c.line;
}

// Case names become part of the test names, so they must be unique. In NoDataBytes the count 05
// covers four address bytes and the checksum, leaving no data.
INSTANTIATE_TEST_SUITE_P(
    Lines, S3RecordDecodes,
    testing::Values(
        DecodeCase{"Plain",
                   S3Line(0x00001234, {0x00, 0x7F, 0x80, 0xFF}),
                   0x1234,
                   "001234",
                   {0x00, 0x7F, 0x80, 0xFF}},
        DecodeCase{"TopAddressByteDropped", S3Line(0x08ABCDEF, {0x11}), 0xABCDEF, "ABCDEF", {0x11}},
        DecodeCase{"NoDataBytes", "S30500000010EA", 0x10, "000010", {}},
        DecodeCase{"LowerCaseDigits", "S3070000abcd12343a", 0xABCD, "00abcd", {0x12, 0x34}},
        DecodeCase{"CarriageReturnAndBlanksBehind",
                   S3Line(0x20, {0x42}) + " \t\r",
                   0x20,
                   "000020",
                   {0x42}},
        DecodeCase{"LongestRecord", S3Line(0x400, test::Pattern(kMaxRecordData, 3)), 0x400,
                   "000400", test::Pattern(kMaxRecordData, 3)}),
    [](const auto& info) { return info.param.name; });

struct ClassifyCase {
    std::string line;
    RecordStatus expected;
};

TEST(S3RecordClassifies, OtherLinesAndStubs) {
    // After the "S3" prefix, a missing or cut count gives RunsPastLine, and so does S305, whose
    // count promises ten more digits.
    const std::vector<ClassifyCase> cases = {
        {"", RecordStatus::NotData},
        {"S", RecordStatus::NotData},
        {"S00F000068656C6C6F202020202000003C", RecordStatus::NotData},
        {"S1130000285F245F2212226A000424290008237C2A", RecordStatus::NotData},
        {"S70500000000FA", RecordStatus::NotData},
        {"s30500000010EA", RecordStatus::NotData},  // record types are upper case
        {" S30500000010EA", RecordStatus::NotData},
        {"S3", RecordStatus::RunsPastLine},
        {"S30\r", RecordStatus::RunsPastLine},
        {"S305", RecordStatus::RunsPastLine},
    };
    for (const auto& c : cases) {
        S3Record record;
        EXPECT_EQ(ParseS3Record(c.line, record), c.expected) << "line: \"" << c.line << "\"";
    }
}

// Every digit of count, address, data and checksum is checked, whatever its
// position in the record and whichever way the decoder reaches it.
TEST(S3RecordClassifies, NonHexCharacterAnywhereInTheRecord) {
    const std::string good = S3Line(0x00123456, test::Pattern(43, 0xA0));
    // Includes the direct neighbours of the ranges 0-9, A-F and a-f. 0xB0 and 0xC1 are '0' and 'A'
    // with the top bit set, which a decoder that masks that bit would accept.
    const char bad[] = {'G', 'g', 'x', '/', ':', '@', '`', '\0', '\x80', '\xB0', '\xC1'};
    S3Record record;
    ASSERT_EQ(ParseS3Record(good, record), RecordStatus::Ok);
    // Starts behind "S3", since changing the prefix would give NotData. A bad count digit must
    // also report NonHexCharacter, not RunsPastLine.
    for (std::size_t pos = 2; pos < good.size(); ++pos) {
        for (const char c : bad) {
            std::string line = good;
            line[pos] = c;
            EXPECT_EQ(ParseS3Record(line, record), RecordStatus::NonHexCharacter)
                << "position " << pos << ", character 0x" << std::hex
                << (static_cast<unsigned>(c) & 0xFF);
        }
    }
}

}  // namespace
}  // namespace pellion
