// One updater process of a station: started in a process group of its own
// (a Ctrl-C on the terminal reaches the station alone, which decides what the
// children hear), with its events on a pipe the station reads, standard
// input and output on /dev/null and standard error in its log file.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/radio_row.h"

namespace pellion {

struct ChildLaunch {
    std::string program;            // absolute path
    std::vector<std::string> args;  // without the program
    int stderrFd = -1;              // the child's standard error; -1: /dev/null
};

class ChildProcess {
  public:
    // Nothing, with the reason in `error`, when the process cannot be started.
    static std::unique_ptr<ChildProcess> Start(const ChildLaunch& launch, std::string& error);
    // Ends the process at once if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The read end of the events (non-blocking); -1 once it has ended.
    int eventFd() const { return eventFd_; }
    // Reads what has arrived and appends it to `into`; false at the end of
    // the stream (the child has closed it, or gone).
    bool ReadEvents(std::string& into);

    // SIGINT: begin no write.
    void Interrupt() const;
    // SIGKILL to its process group, remembered for its end.
    void Kill();
    // How it ended, once it has; never blocks.
    std::optional<ChildEnd> TryReap();

  private:
    ChildProcess(pid_t pid, int eventFd) : pid_(pid), eventFd_(eventFd) {}
    void CloseEvents();

    pid_t pid_;
    int eventFd_;
    bool killed_ = false;
    std::optional<ChildEnd> end_;
};

}  // namespace pellion
