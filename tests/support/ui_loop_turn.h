// One turn of the user-interface loop the test links: runs what is ready on
// the calling thread (posted calls, due timers) for at most `limit`, without
// waiting for more. test_ui_loop.cpp and qt_ui_loop_turn.cpp define it.
#pragma once

#include <chrono>

namespace pellion::test {

void TurnUiLoop(std::chrono::milliseconds limit);

}  // namespace pellion::test
