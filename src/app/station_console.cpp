/*
 * Lets a console run report to a station: the returned closure builds a report that forwards its
 * calls to one StationChild, which is given the channel, the console and the version callback. A
 * refused second copy builds no report and writes to the channel directly.
 */
#include "app/station_console.h"

#include <cstdio>
#include <utility>

#include "dialog/exit_codes.h"
#include "station/station_child.h"

namespace pellion {
namespace {

class StationReport final : public ConsoleReport {
  public:
    StationReport(ChannelEnd channel, ConsoleView& console,
                  std::function<std::string()> currentVersion)
        : child_(channel, console, std::move(currentVersion)) {}

    DialogView& view() override { return child_.view(); }
    ConsoleView::Actions Wrap(ConsoleView::Actions actions) override {
        return child_.Wrap(std::move(actions));
    }
    void ReportImage(std::uint32_t crc) override { child_.ReportImage(crc); }
    void ReportRefusal(const std::string& text) override { child_.ReportRefusal(text); }

  private:
    StationChild child_;
};

}  // namespace

MakeConsoleReport StationConsoleReport(ChannelEnd channel) {
    // The channel is captured by value, because the closure can be called after this function has
    // returned.
    return [channel](ConsoleView& console, std::function<std::string()> currentVersion) {
        return std::make_unique<StationReport>(channel, console, std::move(currentVersion));
    };
}

int RefuseSecondStationCopy(int port, ChannelEnd channel) {
    const std::string text =
        "COM" + std::to_string(port) + " is being updated by another copy of Pellion.";
    std::fprintf(stderr, "pellion: %s\n", text.c_str());
    // The station gets the same text as standard error, as an error box.
    StationChannel(channel).Send(EventKind::Box, {"error", text});
    return kExitSecondCopy;
}

}  // namespace pellion
