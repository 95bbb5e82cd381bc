// Signals turned into bytes on a pipe, so a poll loop or an event loop learns
// of them in its own time instead of inside a handler: each byte is the
// signal's number, so a hang-up can be told from a Ctrl-C. One at a time per
// process: the handler writes to the pipe of the instance that installed it.
// The former handlers come back when the instance goes.
#pragma once

#include <csignal>
#include <vector>

namespace pellion {

class SignalPipe {
  public:
    explicit SignalPipe(const std::vector<int>& numbers);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // False when the pipe could not be made; then no handler was installed.
    bool ok() const { return readFd_ >= 0; }
    // Readable when a signal has come (non-blocking).
    int fd() const { return readFd_; }
    // The signals that came since the last call, in their order.
    std::vector<int> Drain();

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
    std::vector<std::pair<int, struct sigaction>> former_;
};

}  // namespace pellion
