#include "wire/frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wire/messages.h"

namespace pellion {
namespace {

// A flash program frame as the write procedure builds it: address 0x012380,
// 128 bytes (i * 37 + 11) & 0xFF. Its checksum, 67, was worked out apart
// from this code.
std::string FlashProgramFrame() {
    constexpr unsigned kChunkBytes = 128;
    char head[32];
    std::snprintf(head, sizeof head, kFlashProgramHeadFormat.c_str(), 0x012380u, kChunkBytes);
    std::string frame = head;
    for (unsigned i = 0; i < kChunkBytes; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", (i * 37 + 11) & 0xFF);
        frame += hex;
    }
    frame += kFrameTail;
    return frame;
}

struct ChecksumCase {
    std::string text;
    int index;           // expected result
    const char* digits;  // expected digits when index >= 0
};

TEST(FrameChecksum, Vectors) {
    const std::vector<ChecksumCase> cases = {
        {std::string(kVersionRequest), 7, "6E"},  // covers '#' and the TAB before the digits
        {std::string(kStatusReply), 10, "7D"},
        {std::string(kModelReply), 18, "7D"},
        {std::string(kVersionReply), 16, "71"},
        {"#CFLSL\t1X\t00\r\n", 10, "1C"},
        {FlashProgramFrame(), 274, "67"},
        // -1: too short, or a TAB missing at index 6 or at index L-5.
        {std::string(kAck), -1, nullptr},
        {"#CMDOKX\r\n", -1, nullptr},
        {"#CVRRQX00\r\n", -1, nullptr},
        {"#CFLSD\t00X00\r\n", -1, nullptr},
        {"#CMD#CMDOK\r\n", -1, nullptr},
    };
    for (const auto& c : cases) {
        char out[2] = {'?', '?'};
        const int index = FrameChecksum(c.text, out);
        EXPECT_EQ(index, c.index) << "text: " << c.text;
        if (c.index >= 0) {
            EXPECT_EQ(std::string(out, 2), c.digits) << "text: " << c.text;
        } else {
            EXPECT_EQ(std::string(out, 2), "??") << "wrote on failure, text: " << c.text;
        }
    }
}

TEST(FrameChecksum, FillsPlaceholderInPlaceAndAgainWithSameResult) {
    std::string frame = FlashProgramFrame();
    ASSERT_EQ(frame.size(), kFlashProgramLength);
    const std::size_t at = frame.size() - 4;
    ASSERT_EQ(FrameChecksum(frame, frame.data() + at), static_cast<int>(at));
    EXPECT_EQ(frame.substr(at, 2), "67");
    // A second pass over the filled frame covers the same characters.
    ASSERT_EQ(FrameChecksum(frame, frame.data() + at), static_cast<int>(at));
    EXPECT_EQ(frame.substr(at, 2), "67");
}

TEST(FrameChecksumValid, ReceiverRule) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"#CMDOK\r\n", true},  // short frames pass untested
        {"#CMDOK\rX\n", true},
        {"#CMDOKABC\n", true},  // 10 characters: still untested
        {"#CVRRQ\t6E\r\n", true},
        {"#CVRRQ\t00\r\n", false},  // placeholder left in
        {"#CFLSD\t00\t7D\r\n", true},
        {"#CFLSD\t00\t7d\r\n", false},  // lower-case digits refused
        {"#CMDND\tPX417R-AIS\t7D\r\n", true},
        {"#CMDND\tPX417R-AIS\t7E\r\n", false},
        {"#CMD#CMDOK\r\n", false},     // no TAB at index 6
        {"#CFLSD\t00 7D\r\n", false},  // no TAB before the digits
    };
    for (const auto& [frame, valid] : cases) {
        EXPECT_EQ(FrameChecksumValid(frame), valid) << "frame: " << frame;
    }
}

TEST(FrameTag, FirstSixCharacters) {
    EXPECT_EQ(FrameTag("#CFLSD\t00\t7D\r\n"), "#CFLSD");
    EXPECT_EQ(FrameTag("#CMDOK\r\n"), kTagAck);
    EXPECT_EQ(FrameTag("#CM"), "#CM");
}

}  // namespace
}  // namespace pellion
