// One updater process of a station: started in a process group of its own
// (a Ctrl-C on the terminal reaches the station alone, which decides what the
// children hear), with its events on a pipe the station reads, standard
// input and output on the null device and standard error in its log file.
// The platform starts and ends it (child_process_posix.cpp: posix_spawn and
// signals; child_process_win32.cpp: CreateProcess, a second pipe for the
// stop, TerminateProcess).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/radio_row.h"

namespace pellion {

struct ChildLaunch {
    std::string program;            // absolute path
    std::vector<std::string> args;  // without the program
    int stderrFd = -1;              // the child's standard error; -1: the null device
};

class ChildProcess {
  public:
    // The platform's handles: the process, the pipes' ends.
    struct Os;

    // Nothing, with the reason in `error`, when the process cannot be started.
    static std::unique_ptr<ChildProcess> Start(const ChildLaunch& launch, std::string& error);
    // Ends the process at once if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Its events may still come: the child has not closed its end.
    bool eventsOpen() const;
    // Reads what has arrived, without waiting, and appends it to `into`;
    // false at the end of the stream (the child has closed it, or gone).
    bool ReadEvents(std::string& into);

    // Begin no write (SIGINT; on Windows a byte on the stop pipe).
    void Interrupt() const;
    // Ends it at once (SIGKILL to its process group; TerminateProcess),
    // remembered for its end.
    void Kill();
    // How it ended, once it has; never blocks.
    std::optional<ChildEnd> TryReap();

    Os& os() const { return *os_; }

  private:
    explicit ChildProcess(std::unique_ptr<Os> os);

    std::unique_ptr<Os> os_;
    bool killed_ = false;
    std::optional<ChildEnd> end_;
};

}  // namespace pellion
