// A second copy's request that the running copy show its window. The running
// window copy listens on a local socket beside its single-instance lock, in
// the user's private runtime directory; a copy that finds the lock taken asks
// once and ends. Only one user's copies talk: the socket is made for its
// owner alone, and each end checks the other's user id.
//
// The exchange is one line each way: "raise\n", answered by "raised\n" once
// the window was asked to come to the front (the window system decides
// whether it does). A copy that holds the lock without a window (a console
// run) does not listen, and a request to it ends at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace pellion {

// Long enough for a busy desktop to run the request, short enough that a
// copy started by mistake ends promptly.
inline constexpr std::chrono::milliseconds kRaiseAnswerTimeout{2000};

// The socket beside the lock `lockPath` ("<dir>/CPellionApp.lock" gives
// "<dir>/CPellionApp.socket").
std::string RaiseSocketPath(const std::string& lockPath);

class RaiseListener {
  public:
    // Listens at `path` (a socket left there by a copy that crashed is
    // replaced: the caller holds the lock); `raise` runs on the thread's
    // event loop for every request. Needs a Qt application.
    RaiseListener(const std::string& path, std::function<void()> raise);
    ~RaiseListener();  // the socket file goes with it
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    // Why it does not listen; empty when it does.
    const std::string& problem() const { return problem_; }

  private:
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
    std::string problem_;
};

// Asks the copy listening at `path` to raise its window and waits for its
// answer, at most `timeout` in all. True when it answered; false when nobody
// listens there (or someone of another user does), or no answer came in time.
// Needs no Qt application.
bool RequestRaise(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace pellion
