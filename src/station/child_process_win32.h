// What a station child is on Windows: its process, the stop pipe's write
// end, and its events. An anonymous pipe cannot be waited on, so a thread
// per child reads the events into an inbox and wakes the station's loop
// through the one StationActivity of the process, which the console's
// control handler wakes too.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "station/child_process.h"

namespace pellion {

// What the station's loop sleeps on: one per process.
struct StationActivity {
    std::mutex mutex;
    std::condition_variable changed;
};
StationActivity& TheStationActivity();

struct ChildProcess::Os {
    HANDLE process = nullptr;
    HANDLE stopPipe = nullptr;   // write end: a byte asks for the stop
    HANDLE eventPipe = nullptr;  // read end, the reader's
    std::thread reader;          // ends when the child closes its end
    // Guarded by the activity's mutex.
    std::string inbox;         // read, not yet taken
    bool readerDone = false;   // the stream has ended
    bool eventsTaken = false;  // and the station has seen its end
};

}  // namespace pellion
