// What a station child is on POSIX: its process id (also its process
// group's) and the read end of its events, for the station's poll.
#pragma once

#include <sys/types.h>

#include "station/child_process.h"

namespace pellion {

struct ChildProcess::Os {
    pid_t pid = -1;
    int eventFd = -1;  // non-blocking; -1 once the events have ended
};

}  // namespace pellion
