// The image read back through the chain reader must hold, byte for byte, what
// an independent S-record reader (objcopy) makes of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/srecord_import.h"
#include "image_test_support.h"

namespace pellion {
namespace {

using test::ReadBack;
using test::StoreBuffer;
using test::TempDir;

struct Segment {
    std::uint32_t address;
    std::size_t size;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

class ObjcopyComparison : public testing::Test {
  protected:
    void SetUp() override {
        if (!RunCommand("objcopy --version > /dev/null 2>&1"))
            GTEST_SKIP() << "objcopy not installed";
    }

    // Random bytes per segment, each turned into S3 records by objcopy; the
    // records of all segments go into one file (objcopy stops reading at the
    // first termination record, so the per-segment ones are left out).
    std::string MakeFile(const std::vector<Segment>& segments, const std::string& recordLength) {
        std::mt19937 random(1234);
        std::string combined = "S00600004844521B\n";
        for (std::size_t i = 0; i < segments.size(); ++i) {
            std::string bytes(segments[i].size, '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            const auto bin = dir_.write("seg" + std::to_string(i) + ".bin", bytes);
            const auto srec = (dir_.path() / ("seg" + std::to_string(i) + ".srec")).string();
            EXPECT_TRUE(RunCommand("objcopy -I binary -O srec --srec-forceS3 " + recordLength +
                                   " --change-addresses " + std::to_string(segments[i].address) +
                                   " '" + bin + "' '" + srec + "'"));
            std::ifstream in(srec);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("S3", 0) == 0) combined += line + "\n";
        }
        return dir_.write("image.mot", combined + "S70500000000FA\n");
    }

    TempDir dir_;
};

TEST_F(ObjcopyComparison, ReadBackEqualsObjcopyBinaryInsideTheAcceptedRange) {
    // Unaligned start, a gap small enough to stay inside a block, large gaps,
    // and a range that keeps only the middle segments.
    const std::vector<Segment> segments = {
        {0x45, 3000}, {0x10000, 10000}, {0x10000 + 10000 + 200, 500}, {0x80000, 70000}};
    struct Case {
        std::string recordLength;
        std::uint32_t flashStart, flashEnd;
    };
    for (const Case& c : {Case{"", 0, 0xFFFFFF}, Case{"--srec-len=250", 0, 0xFFFFFF},
                          Case{"--srec-len=7", 0x10000, 0x80000}}) {
        SCOPED_TRACE("records " + c.recordLength + ", range " + std::to_string(c.flashStart) + "-" +
                     std::to_string(c.flashEnd));
        const auto mot = MakeFile(segments, c.recordLength);
        const auto bin = (dir_.path() / "objcopy.bin").string();
        ASSERT_TRUE(RunCommand("objcopy -I srec -O binary '" + mot + "' '" + bin + "'"));
        const auto reference = ReadBytes(bin);  // starts at the lowest address
        const std::uint32_t base = segments.front().address;

        StoreBuffer store;
        RandomFiller random;
        ASSERT_EQ(ImportSRecordsInto(store.span(), mot, c.flashStart, c.flashEnd, random).status,
                  ImportStatus::Loaded);
        const auto blocks = ReadBack(store.view());

        std::size_t compared = 0;
        for (const Segment& s : segments) {
            const bool accepted = s.address >= c.flashStart && s.address < c.flashEnd;
            for (std::uint32_t a = s.address; a < s.address + s.size; ++a) {
                const test::PlainBlock* holder = nullptr;
                for (const auto& b : blocks)
                    if (a >= b.start && a < b.end) holder = &b;
                if (!accepted) {
                    ASSERT_EQ(holder, nullptr) << "address 0x" << std::hex << a;
                    continue;
                }
                ASSERT_NE(holder, nullptr) << "address 0x" << std::hex << a;
                ASSERT_EQ(holder->bytes[a - holder->start], reference[a - base])
                    << "address 0x" << std::hex << a;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0u);
    }
}

}  // namespace
}  // namespace pellion
