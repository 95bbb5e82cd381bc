// The dialog's user-interface loop (Qt's on Linux, a message-only window on
// Windows): what the dialog relies on of any UiLoop. The platform's turn of
// the loop comes from the support file the test links.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "dialog/ui_loop.h"
#include "support/ui_loop_turn.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine (or Wine) may be slow to deliver, and a
// condition met ends the wait at once.
constexpr auto kDeadline = 5s;

// Turns the loop until `done` holds or `limit` passes; whether it held.
bool TurnUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        test::TurnUiLoop(5ms);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void Turn(std::chrono::milliseconds duration) {
    TurnUntil([] { return false; }, duration);
}

TEST(UiLoop, RunsPostedCallsInOrderOnItsThread) {
    auto loop = MakeUiLoop();
    std::vector<int> ran;
    bool onLoopThread = true;
    std::thread poster([&] {
        EXPECT_FALSE(loop->OnUiThread());
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(loop->Post(WM_RX_FRAME, [&, i] {
                onLoopThread = onLoopThread && loop->OnUiThread();
                ran.push_back(i);
            }));
        }
    });
    poster.join();
    EXPECT_TRUE(loop->OnUiThread());
    EXPECT_TRUE(ran.empty()) << "a posted call runs only when the loop turns";
    EXPECT_TRUE(TurnUntil([&] { return ran.size() >= 3; }, kDeadline));
    Turn(20ms);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onLoopThread);
}

TEST(UiLoop, DropsWhatIsQueuedWhenItGoes) {
    // The calls point into the dialog that owns the loop: none may run
    // after it, and what they hold is freed.
    auto held = std::make_shared<int>(0);
    bool ran = false;
    {
        auto loop = MakeUiLoop();
        loop->Post(WM_CLOSE, [&ran, held] { ran = true; });
        loop->Post(WM_AUTO_CONNECT, [&ran, held] { ran = true; });
        loop->StartTimer(kReadyTimerId, 0ms, [&ran, held] { ran = true; });
    }
    EXPECT_EQ(held.use_count(), 1);
    Turn(50ms);
    EXPECT_FALSE(ran);
}

TEST(UiLoop, TimersFireOnceAndStopAndRestart) {
    auto loop = MakeUiLoop();
    int ready = 0;
    int progress = 0;
    loop->StartTimer(kReadyTimerId, 5ms, [&] { ++ready; });
    loop->StartTimer(kProgressTimerId, 5ms, [&] { ++progress; });
    loop->StopTimer(kProgressTimerId);
    EXPECT_TRUE(TurnUntil([&] { return ready > 0; }, kDeadline));
    Turn(60ms);
    EXPECT_EQ(ready, 1) << "single shot";
    EXPECT_EQ(progress, 0) << "stopped before it was due";

    // Started again from its own call, as the progress look does.
    int looks = 0;
    std::function<void()> look = [&] {
        if (++looks < 3) loop->StartTimer(kProgressTimerId, 1ms, look);
    };
    loop->StartTimer(kProgressTimerId, 1ms, look);
    EXPECT_TRUE(TurnUntil([&] { return looks >= 3; }, kDeadline));
    Turn(30ms);
    EXPECT_EQ(looks, 3);
}

TEST(UiLoop, RestartingATimerReplacesItsCall) {
    auto loop = MakeUiLoop();
    std::vector<int> fired;
    loop->StartTimer(kReadyTimerId, 5ms, [&] { fired.push_back(1); });
    loop->StartTimer(kReadyTimerId, 5ms, [&] { fired.push_back(2); });
    EXPECT_TRUE(TurnUntil([&] { return !fired.empty(); }, kDeadline));
    Turn(60ms);
    EXPECT_EQ(fired, (std::vector<int>{2}));
}

TEST(UiLoop, RunsUntilACallAsksItToQuit) {
    // The console's run: what another thread posted and a timer run, and a
    // quit ends Run once the call that asks has returned. A quit without a
    // Run, or the quit of an earlier Run, does not end the next one early.
    auto loop = MakeUiLoop();
    loop->Quit();
    std::vector<int> ran;
    std::thread poster([&] { loop->Post(WM_RX_FRAME, [&] { ran.push_back(1); }); });
    poster.join();
    loop->StartTimer(kReadyTimerId, 5ms, [&] {
        ran.push_back(2);
        loop->Quit();
        ran.push_back(3);
    });
    loop->Run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    loop->Post(WM_AUTO_CONNECT, [&] { ran.push_back(4); });
    loop->StartTimer(kReadyTimerId, 20ms, [&] {
        ran.push_back(5);
        loop->Quit();
    });
    loop->Run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace pellion
