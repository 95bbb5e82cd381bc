#include <poll.h>

#include <csignal>

#include "station/child_process_posix.h"
#include "station/signal_pipe.h"
#include "station/station_wait.h"

namespace pellion {
namespace {

// Under nohup a hang-up is meant to pass unnoticed, as it did before the
// station caught it.
bool Ignored(int number) {
    struct sigaction current {};
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The signals that stop the station.
std::vector<int> StopSignals() {
    std::vector<int> numbers = {SIGINT, SIGTERM};
    if (!Ignored(SIGHUP)) numbers.push_back(SIGHUP);
    return numbers;
}

}  // namespace

struct StopRequests::Source {
    SignalPipe signals{StopSignals()};
};

StopRequests::StopRequests() {
    // A reader of the output that goes away must not end the station: its
    // children would run on unwatched and the report would be lost. A
    // terminal that has hung up fails each write with EIO, which is
    // harmless: the report is what counts then.
    std::signal(SIGPIPE, SIG_IGN);
    source_ = std::make_unique<Source>();
}

StopRequests::~StopRequests() = default;

std::vector<StopKind> StopRequests::Drain() {
    std::vector<StopKind> kinds;
    for (const int number : source_->signals.Drain())
        kinds.push_back(number == SIGHUP ? StopKind::HangUp : StopKind::Interrupt);
    return kinds;
}

void WaitForActivity(const std::vector<ChildProcess*>& children, StopRequests& stops,
                     std::chrono::milliseconds limit) {
    std::vector<pollfd> fds;
    const SignalPipe& signals = stops.source().signals;
    if (signals.ok()) fds.push_back({signals.fd(), POLLIN, 0});
    for (const ChildProcess* child : children) {
        if (child->os().eventFd >= 0) fds.push_back({child->os().eventFd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), limit.count() < 0 ? -1 : static_cast<int>(limit.count()));
}

}  // namespace pellion
