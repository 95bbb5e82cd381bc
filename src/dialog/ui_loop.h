// The dialog's user-interface loop, as the dialog needs it: a call posted to
// the loop's thread (PostMessage), single-shot timers (SetTimer/KillTimer,
// WM_TIMER), and whether the caller is on that thread. The dialog builds its
// sent messages (send and wait, released when it closes) on Post, so a loop
// need not know of the dialog's closing.
//
// One loop belongs to one dialog, is made on the user-interface thread and
// is destroyed there with the dialog: calls still queued then are dropped
// without running, so none outlives what it points into. A window message
// queue fits it thinly: a posted call travels in lParam and the window
// procedure runs and frees it (or frees it unrun when the window goes).
//
// The platform gives MakeUiLoop (ui_loop_qt.cpp on Linux; the tests that need
// no Qt bring a loop of their own).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pellion {

// The program's window messages, kept as the names of their entry points.
inline constexpr unsigned WM_RX_FRAME = 0x500;      // -> what the receive side hands over (queued)
inline constexpr unsigned WM_TASK_DONE = 0x502;     // -> OnTaskDone (sent)
inline constexpr unsigned WM_AUTO_CONNECT = 0x504;  // -> OnAutoConnect (posted)
// The system's own message; <windows.h> defines it as a macro of this value.
#ifndef WM_CLOSE
inline constexpr unsigned WM_CLOSE = 0x0010;  // -> OnClose (posted)
#endif
inline constexpr int kReadyTimerId = 1;     // timer 1
inline constexpr int kProgressTimerId = 2;  // the next look at the fed progress
inline constexpr int kPortWaitTimerId = 3;  // the next look for a lost port's return

class UiLoop {
  public:
    using Call = std::function<void()>;

    virtual ~UiLoop() = default;

    // Queues `call` for the loop's thread; calls run in the order they were
    // posted, one per turn of the loop, so that a call that runs a nested
    // loop (a modal box) lets the next ones run. Any thread. False when the
    // call could not be queued (it is dropped).
    virtual bool Post(unsigned message, Call call) = 0;
    // (Re)starts timer `id`: `onTimer` runs once on the loop's thread after
    // `delay`, unless StopTimer comes first. Loop's thread only.
    virtual void StartTimer(int id, std::chrono::milliseconds delay, Call onTimer) = 0;
    virtual void StopTimer(int id) = 0;
    // The caller is the loop's thread.
    virtual bool OnUiThread() const = 0;

    // Runs the calling thread's loop (this loop's thread) until Quit, for a
    // front end with no loop of its own to run (the console; a window runs
    // its own). Part of the loop rather than a function beside it: the
    // platform that makes the loop knows how its thread waits (a QEventLoop,
    // a GetMessage pump, a test's queue). Not nested.
    virtual void Run() = 0;
    // Ends the Run in progress once the call that asks has returned; without
    // one, does nothing. Loop's thread only.
    virtual void Quit() = 0;
};

// A loop on the calling thread, for the dialog made there.
std::unique_ptr<UiLoop> MakeUiLoop();

}  // namespace pellion
