// The stop on Linux: SIGINT, turned into a byte on a pipe that Qt's loop
// watches, so the stop is taken in hand on the user-interface thread.
#include <QSocketNotifier>

#include <csignal>

#include "station/signal_pipe.h"
#include "station/station_child.h"

namespace pellion {

struct StationChild::StopWatch {
    SignalPipe signal{{SIGINT}};
    std::unique_ptr<QSocketNotifier> notifier;
};

StationChild::StationChild(ChannelEnd channelFd, DialogView& console,
                           std::function<std::string()> currentVersion)
    : channel_(channelFd),
      reporter_(console, channel_, std::move(currentVersion)),
      stopWatch_(std::make_unique<StopWatch>()) {
    if (stopWatch_->signal.ok()) {
        stopWatch_->notifier =
            std::make_unique<QSocketNotifier>(stopWatch_->signal.fd(), QSocketNotifier::Read);
        QObject::connect(stopWatch_->notifier.get(), &QSocketNotifier::activated, [this] {
            stopWatch_->signal.Drain();
            OnStopSignal();
        });
    }
}

StationChild::~StationChild() = default;

}  // namespace pellion
