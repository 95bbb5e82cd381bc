// The message-only window of the Windows loop takes posts from anyone who
// finds it: only the loop's own calls run, and a stranger's WM_CLOSE neither
// takes a foreign lParam for a call nor closes the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dialog/ui_loop.h"
#include "support/ui_loop_turn.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

TEST(Win32UiLoop, IgnoresWhatOthersPostToItsWindow) {
    auto loop = MakeUiLoop();
    const HWND window = FindWindowExA(HWND_MESSAGE, nullptr, "PellionUiLoop", nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, static_cast<LPARAM>(0x1234)));
    ASSERT_TRUE(PostMessageA(window, WM_RX_FRAME, 0, static_cast<LPARAM>(0x5678)));

    bool ran = false;
    ASSERT_TRUE(loop->Post(WM_CLOSE, [&] { ran = true; }));
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!ran && std::chrono::steady_clock::now() < end) {
        test::TurnUiLoop(5ms);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(IsWindow(window)) << "the window outlives a stranger's WM_CLOSE";
}

}  // namespace
}  // namespace pellion
