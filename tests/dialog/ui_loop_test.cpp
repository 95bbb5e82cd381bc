// Qt's loop for the dialog: what the dialog relies on of any UiLoop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "dialog/ui_loop.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

void Turn(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

TEST(QtUiLoop, RunsPostedCallsInOrderOnItsThread) {
    auto loop = MakeUiLoop();
    std::vector<int> ran;
    bool onLoopThread = true;
    std::thread poster([&] {
        EXPECT_FALSE(loop->OnUiThread());
        for (int i = 0; i < 3; ++i) {
            loop->Post(WM_RX_FRAME, [&, i] {
                onLoopThread = onLoopThread && loop->OnUiThread();
                ran.push_back(i);
            });
        }
    });
    poster.join();
    EXPECT_TRUE(ran.empty()) << "a posted call runs only when the loop turns";
    Turn(20ms);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onLoopThread);
}

TEST(QtUiLoop, DropsWhatIsQueuedWhenItGoes) {
    // The calls point into the dialog that owns the loop: none may run
    // after it, and what they hold is freed.
    auto held = std::make_shared<int>(0);
    bool ran = false;
    {
        auto loop = MakeUiLoop();
        loop->Post(WM_CLOSE, [&ran, held] { ran = true; });
        loop->StartTimer(kReadyTimerId, 0ms, [&ran, held] { ran = true; });
    }
    EXPECT_EQ(held.use_count(), 1);
    Turn(20ms);
    EXPECT_FALSE(ran);
}

TEST(QtUiLoop, TimersFireOnceAndStopAndRestart) {
    auto loop = MakeUiLoop();
    int ready = 0;
    int progress = 0;
    loop->StartTimer(kReadyTimerId, 5ms, [&] { ++ready; });
    loop->StartTimer(kProgressTimerId, 5ms, [&] { ++progress; });
    loop->StopTimer(kProgressTimerId);
    Turn(60ms);
    EXPECT_EQ(ready, 1) << "single shot";
    EXPECT_EQ(progress, 0) << "stopped before it was due";

    // Started again from its own call, as the progress look does.
    int looks = 0;
    std::function<void()> look = [&] {
        if (++looks < 3) loop->StartTimer(kProgressTimerId, 1ms, look);
    };
    loop->StartTimer(kProgressTimerId, 1ms, look);
    Turn(60ms);
    EXPECT_EQ(looks, 3);
}

}  // namespace
}  // namespace pellion
