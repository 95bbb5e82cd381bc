// How the worker's positions reach the user-interface thread: asked for once,
// looked at while they keep coming, the latest one each time.
#include "dialog/progress_feed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "procedures/write_procedure.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

TEST(ProgressFeed, AsksOnceAndShowsTheLatestUntilALookFindsNothing) {
    struct Step {
        char op;  // 'p' push (worker), 't' take, 'r' take or rest, 's' set (user-interface thread)
        int pos;  // for 'p' and 's'; for 't' and 'r' the position taken, -1 for none
        bool asks = false;  // for 'p'
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"the first push asks, the rest ride along",
         {{'p', 1, true}, {'p', 2}, {'p', 3}, {'t', 3}, {'t', -1}}},
        {"a look that finds something keeps the asking; one that finds nothing rests",
         {{'p', 1, true},
          {'t', 1},
          {'p', 2},
          {'r', 2},
          {'p', 3},
          {'r', 3},
          {'r', -1},
          {'p', 4, true}}},
        {"a take finding nothing does not rest", {{'p', 1, true}, {'t', 1}, {'t', -1}, {'p', 2}}},
        {"a position set on the user-interface thread hides what came before it",
         {{'p', 5, true}, {'s', 0}, {'t', -1}, {'p', 6}, {'r', 6}}},
        {"the same position again is shown again", {{'p', 7, true}, {'t', 7}, {'p', 7}, {'r', 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressFeed feed;
        const auto now = ProgressFeed::Clock::now();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            std::optional<ProgressFeed::Shown> shown;
            switch (step.op) {
                case 'p':
                    EXPECT_EQ(feed.Push(step.pos, now), step.asks) << "step " << i;
                    continue;
                case 's':
                    feed.Set(step.pos, now);
                    continue;
                case 't':
                    shown = feed.Take();
                    break;
                case 'r':
                    shown = feed.TakeOrRest();
                    break;
            }
            EXPECT_EQ(shown ? shown->pos : -1, step.pos) << "step " << i;
        }
    }
}

// The meter takes every position as it is fed, so the rate and the time left
// count every chunk, however few of them the window is shown.
TEST(ProgressFeed, TheNoteCountsEveryFedChunk) {
    ProgressFeed feed;
    const auto start = ProgressFeed::Clock::now();
    const int chunks = 100;
    feed.Change([&](ProgressMeter& meter) {
        meter.StartWrite();
        meter.SetRange(chunks + kProgressOffset, start);
    });
    for (int k = 1; k <= 20; ++k) feed.Push(kProgressOffset + k, start + k * 10ms);
    const auto shown = feed.Take();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pos, kProgressOffset + 20);
    EXPECT_EQ(shown->note.bytesDone, 20u * 128);
    EXPECT_EQ(shown->note.bytesTotal, 100u * 128);
    EXPECT_NEAR(shown->note.bytesPerSecond, 128 / 0.010, 1e-6);  // 19 chunks in 190 ms
    ASSERT_TRUE(shown->note.timeLeft.has_value());
    EXPECT_EQ(*shown->note.timeLeft, 1s);  // 80 chunks at 10 ms each
}

}  // namespace
}  // namespace pellion
