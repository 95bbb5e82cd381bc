// The turn of a Windows thread's message loop, for tests whose dialog runs
// on the message-only window of ui_loop_win32.cpp: what is queued for the
// calling thread is dispatched, without waiting for more.
#include <windows.h>

#include "support/ui_loop_turn.h"

namespace pellion::test {

void TurnUiLoop(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (std::chrono::steady_clock::now() < end &&
           PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace pellion::test
