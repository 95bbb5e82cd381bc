/*
 * Feeds raw byte strings to DeliverReceivedBytes and checks both of its outputs: the frames handed
 * to the sink and the RX lines left in the log. The FrameAssembler carries an unfinished frame
 * from one call to the next, so calls that continue a stream must share it. Delivery happens
 * within the call, so results are checked straight afterwards without waiting.
 */
#include "serial/receive_side.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/frame_text.h"
#include "support/log_capture.h"

namespace pellion {
namespace {

using test::LogCapture;
using test::MakeFrame;

TEST(DeliverReceivedBytes, HandsOverGoodFramesThenLogsThem) {
    LogCapture log;
    FrameAssembler assembler;
    std::vector<std::string> events;
    // Recording the log's size at the moment of delivery exposes the order: a good frame reaches
    // the sink before its own RX line is written.
    const FrameSink sink = [&](std::string frame) {
        events.push_back("sink " + frame + " after " + std::to_string(log.lines().size()) +
                         " lines");
    };
    // The trailing "#CFL" is completed by the next call. Lowercase "7d" fails where "7D" passes,
    // so checksum digits are case-sensitive.
    DeliverReceivedBytes(assembler, "#CMDOK\r\n#CMD#CMDOK\r\n#CFLSD\t00\t7d\r\n#CFL", sink);
    DeliverReceivedBytes(assembler, "SD\t00\t7D\r\n", sink);

    EXPECT_EQ(events, (std::vector<std::string>{
                          "sink #CMDOK\r\n after 0 lines",
                          "sink #CFLSD\t00\t7D\r\n after 3 lines",
                      }));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u) << log.Dump();
    EXPECT_EQ(lines[0].rfind("RX:(008)[#CMDOK", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("RX:(012)[#CMD#CMDOK", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("] Error!\n"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("RX:(014)[#CFLSD\t00\t7d", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("] Error!\n"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("RX:(014)[#CFLSD\t00\t7D", 0), 0u) << lines[3];
    EXPECT_EQ(lines[3].find("Error"), std::string::npos) << lines[3];
}

// A frame is text: a NUL byte inside ends it. The checksum test and what is
// handed over cover the text only, so a radio cannot slip a short version
// past the test with a checksum over every byte (as MakeFrame computes it).
TEST(DeliverReceivedBytes, NulInsideAFrameEndsItsText) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> delivered;
        bool error;
    };
    const std::vector<Case> cases = {
        {"version cut short", MakeFrame("CVRDQ", {"9.9\0x03.00."s}), {}, true},
        {"version padded with NULs", MakeFrame("CVRDQ", {"3.00.05\0\0"s}), {}, true},
        {"status with a NUL", MakeFrame("CFLSD", {"0\0"s}), {}, true},
        {"short frame, no checksum to test", "#CMD\0K\r\n"s, {"#CMD"}, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        FrameAssembler assembler;
        std::vector<std::string> delivered;
        DeliverReceivedBytes(assembler, c.bytes,
                             [&](std::string frame) { delivered.push_back(std::move(frame)); });
        EXPECT_EQ(delivered, c.delivered) << c.what;
        EXPECT_EQ(log.Count("] Error!"), c.error ? 1 : 0) << c.what << "\n" << log.Dump();
        char length[16];
        // The logged length counts the raw bytes, NULs included: "#CMD\0K\r\n" logs 008 though
        // only four characters are delivered.
        std::snprintf(length, sizeof length, "RX:(%03zu)[", c.bytes.size());
        EXPECT_EQ(log.Count(length), 1) << c.what << "\n" << log.Dump();
    }
}

TEST(DeliverReceivedBytes, OverlongFrameLeavesNoLogLine) {
    LogCapture log;
    FrameAssembler assembler;
    int delivered = 0;
    // 17 + 256 + 5 = 278 bytes, dropped without even an error line.
    DeliverReceivedBytes(assembler, "#CFLWR\t000000\t80\t" + std::string(256, '0') + "\t00\r\n",
                         [&](std::string) { ++delivered; });
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(log.lines().empty()) << log.Dump();
}

}  // namespace
}  // namespace pellion
