// What the bar's note says as positions come in over time: the bytes of a
// write, its rate and the time left, and a resend.
#include "dialog/progress_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellion {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressMeter::Clock;

struct Step {
    int pos;
    std::chrono::milliseconds at;  // since the start
};

TEST(ProgressMeter, WriteCountsChunksAboveTheStepPositions) {
    struct Case {
        const char* what;
        bool writing;
        int range;
        std::vector<Step> steps;
        int percent;
        std::uint64_t done, total;
        double rate;  // bytes per second, 0 when not measured
        std::optional<std::chrono::seconds> left;
    };
    const std::vector<Case> cases = {
        {"version request: only the percentage",
         false,
         100,
         {{30, 0ms}, {70, 1s}},
         70,
         0,
         0,
         0,
         std::nullopt},
        {"steps before the first chunk count no bytes",
         true,
         120,
         {{2, 0ms}, {16, 1s}},
         13,
         0,
         100 * 128,
         0,
         std::nullopt},
        {"the first chunk starts the clock",
         true,
         120,
         {{16, 0ms}, {21, 5s}},
         17,
         128,
         100 * 128,
         0,
         std::nullopt},
        {"a rate after the second chunk, no estimate yet",
         true,
         120,
         {{21, 0ms}, {22, 1s}, {25, 4s}},
         20,
         5 * 128,
         100 * 128,
         128,
         std::nullopt},
        // 8 chunks after the first in 8 s: 128 B/s, 91 chunks left.
        {"the estimate after eight chunks",
         true,
         120,
         {{21, 0ms}, {29, 8s}},
         24,
         9 * 128,
         100 * 128,
         128,
         91s},
        // A chunk outside the flash range shows its step number; the bytes stay.
        {"a skipped chunk leaves the bytes alone",
         true,
         120,
         {{21, 0ms}, {29, 8s}, {10, 9s}},
         8,
         9 * 128,
         100 * 128,
         128,
         91s},
        {"the end", true, 120, {{21, 0ms}, {120, 99s}}, 100, 100 * 128, 100 * 128, 128, 0s},
    };
    for (const Case& c : cases) {
        ProgressMeter meter;
        const Clock::time_point start{};
        if (c.writing) meter.StartWrite();
        meter.SetRange(c.range, start);
        for (const Step& step : c.steps) meter.SetPos(step.pos, start + step.at);
        const ProgressNote& note = meter.note();
        EXPECT_EQ(note.percent, c.percent) << c.what;
        EXPECT_EQ(note.bytesDone, c.done) << c.what;
        EXPECT_EQ(note.bytesTotal, c.total) << c.what;
        EXPECT_DOUBLE_EQ(note.bytesPerSecond, c.rate) << c.what;
        EXPECT_EQ(note.timeLeft, c.left) << c.what;
    }
}

TEST(ProgressMeter, ANewWriteForgetsTheLastOne) {
    ProgressMeter meter;
    const Clock::time_point start{};
    meter.StartWrite();
    meter.SetRange(120, start);
    meter.SetPos(21, start);
    meter.SetPos(40, start + 19s);
    meter.SetSend(2, 3, "#CFLWR");
    meter.EndWrite();
    EXPECT_EQ(meter.note().send, 0) << "no resend waits after the report";
    EXPECT_EQ(meter.note().bytesDone, 20u * 128) << "what the failed write reached stays";

    meter.StartWrite();
    EXPECT_EQ(meter.note(), ProgressNote{});
    meter.SetRange(30, start + 60s);
    meter.SetPos(21, start + 61s);
    meter.SetPos(22, start + 62s);
    EXPECT_DOUBLE_EQ(meter.note().bytesPerSecond, 128);
    EXPECT_EQ(meter.note().bytesTotal, 10u * 128);
}

// After a failed write, and when a connection begins: nothing of the last
// write is said, on a bar that counts plain positions again.
TEST(ProgressMeter, AResetForgetsTheWrite) {
    ProgressMeter meter;
    const Clock::time_point start{};
    meter.StartWrite();
    meter.SetRange(120, start);
    meter.SetPos(21, start);
    meter.SetPos(40, start + 19s);
    meter.SetSend(2, 3, "#CFLWR");
    ASSERT_TRUE(meter.note().timeLeft);
    meter.Reset();
    EXPECT_EQ(meter.note(), ProgressNote{});
    meter.SetPos(60, start + 20s);
    EXPECT_EQ(meter.note(), ProgressNote{.percent = 50}) << "a plain position, no bytes";
}

TEST(ProgressMeter, ResendIsShownFromTheSecondSendOn) {
    ProgressMeter meter;
    meter.SetSend(1, 3, "#CFLWR");
    EXPECT_EQ(meter.note().send, 0);
    EXPECT_EQ(meter.note().command, "");
    meter.SetSend(2, 3, "#CFLWR");
    EXPECT_EQ(meter.note().send, 2);
    EXPECT_EQ(meter.note().sendsAllowed, 3);
    EXPECT_EQ(meter.note().command, "#CFLWR");
    meter.SetSend(0, 3, "");
    EXPECT_EQ(meter.note().send, 0);
    EXPECT_EQ(meter.note().command, "");
}

}  // namespace
}  // namespace pellion
