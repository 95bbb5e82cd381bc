// One radio's update as a station runs it: `pellion --console --port=N`
// started by the station with the channel in its environment. Besides the
// console it reports to the station (StationReporter) and obeys its stop:
// SIGINT here (on Windows a byte on the stop pipe) means "begin no write".
// Before Start the run ends at once; a write that has begun goes on to its
// end, because a write stopped half-way leaves a radio that will not start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "station/station_channel.h"
#include "station/station_reporter.h"
#include "views/console_view.h"

namespace pellion {

class StationChild {
  public:
    // channelFd: from StationChannel::TakeFromEnvironment. Made on the
    // user-interface thread; on Linux it needs a Qt core application for the
    // stop. The platform's file watches for the stop (station_child_qt.cpp,
    // station_child_win32.cpp).
    StationChild(ChannelEnd channelFd, DialogView& console,
                 std::function<std::string()> currentVersion);
    ~StationChild();
    StationChild(const StationChild&) = delete;
    StationChild& operator=(const StationChild&) = delete;

    // The view the dialog drives.
    DialogView& view() { return reporter_; }

    // The console's presses, with Start reported (and refused once the
    // station asked to stop) and the close remembered for the stop.
    ConsoleView::Actions Wrap(ConsoleView::Actions actions);

    // The CRC-32 of what the write will send, as --info prints it.
    void ReportImage(std::uint32_t crc);
    // Why the run ends before it asks the radio anything, as an error box would say it.
    void ReportRefusal(const std::string& text);
    bool stopRequested() const { return stopRequested_; }

  private:
    struct StopWatch;  // the platform's: a signal and Qt's notifier, a pipe looked at

    void OnStopSignal();

    StationChannel channel_;
    StationReporter reporter_;
    std::unique_ptr<StopWatch> stopWatch_;
    std::function<void()> requestClose_;
    bool stopRequested_ = false;
};

}  // namespace pellion
