// The platform's share of the station's one loop: the user's stop and the
// wait for something to happen. On POSIX the stop is a signal (Ctrl-C,
// SIGTERM, a hang-up of the terminal) turned into a byte on a pipe, and the
// loop waits in poll (station_wait_posix.cpp). On Windows it is a console
// control event (Ctrl-C, Ctrl-Break, the console closed), and the loop waits
// for the pipes' reader threads or the handler to wake it
// (station_wait_win32.cpp).
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "station/child_process.h"

namespace pellion {

enum class StopKind {
    Interrupt,  // Ctrl-C or SIGTERM: a second one ends every update
    HangUp,     // the terminal or console went: never taken as a second
};

class StopRequests {
  public:
    struct Source;  // the platform's: a signal pipe, the console's handler

    // Catches the stops for this process until it goes; the former handling
    // comes back then. One at a time per process.
    StopRequests();
    // On Windows a console that is closing is told only now that the
    // station is done: the system ends the process once it knows.
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // The stops that came since the last call, in their order.
    std::vector<StopKind> Drain();

    Source& source() const { return *source_; }

  private:
    std::unique_ptr<Source> source_;
};

// Waits until one of `children` has events to read (or has closed them), a
// stop came, or `limit` has passed; a negative limit waits for as long as it
// takes.
void WaitForActivity(const std::vector<ChildProcess*>& children, StopRequests& stops,
                     std::chrono::milliseconds limit);

}  // namespace pellion
