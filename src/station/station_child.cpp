#include "station/station_child.h"

#include <cstdio>

#include "log/log_print.h"

namespace pellion {

ConsoleView::Actions StationChild::Wrap(ConsoleView::Actions actions) {
    requestClose_ = actions.requestClose;
    auto pressStart = std::move(actions.pressStart);
    actions.pressStart = [this, pressStart = std::move(pressStart)] {
        if (stopRequested_) {
            // Ready came after the stop: the radio keeps what it has.
            if (requestClose_) requestClose_();
            return;
        }
        reporter_.StartPressed();
        if (pressStart) pressStart();
    };
    return actions;
}

void StationChild::ReportImage(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", crc);
    channel_.Send(EventKind::Image, {text});
}

void StationChild::ReportRefusal(const std::string& text) {
    channel_.Send(EventKind::Box, {"error", text});
}

void StationChild::OnStopSignal() {
    if (stopRequested_) return;
    stopRequested_ = true;
    LogPrint("Station: stop asked; %s\n", reporter_.phase() >= Phase::Erase
                                              ? "the write that has begun goes on to its end."
                                              : "no write begins.");
    // While the write runs the dialog ignores a close; before it, this ends the run.
    if (reporter_.phase() < Phase::Erase && requestClose_) requestClose_();
}

}  // namespace pellion
