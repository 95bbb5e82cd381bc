// The application on Windows: the console front end and the station, one
// copy per session (the named mutex); one radio's update of a station holds
// its port's mutex instead. The window (a native dialog) is still to come:
// asked for, it ends the program with a line that says so, before anything
// is opened.
#include <cstdio>
#include <optional>

#include "app/console_front_end.h"
#include "app/front_end_options.h"
#include "app/pellion_app.h"
#include "app/single_instance.h"
#include "app/station_console.h"
#include "app/station_front_end.h"
#include "dialog/exit_codes.h"
#include "station/station_channel.h"

namespace pellion {

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (const std::optional<int> answered = AnswerBeforeFrontEnd(options, stdout, stderr))
        return *answered;
    if (options.station) return RunStationFrontEnd(options);
    if (!options.console) {
        std::fputs(
            "pellion: the window comes with a later release on Windows; run it with --console\n",
            stderr);
        return kExitNotOnWindows;
    }
    // One radio's update of a station: the lock is its port's, and the
    // station hears of every step.
    std::optional<ChannelEnd> stationChannel;
    if (options.port) stationChannel = StationChannel::TakeFromEnvironment();
    const SingleInstance instance(stationChannel ? PortLockName(*options.port)
                                                 : std::string(kInstanceName));
    if (instance.otherCopyRuns()) {
        if (stationChannel) return RefuseSecondStationCopy(*options.port, *stationChannel);
        std::fputs("pellion: another copy is already running\n", stderr);
        return kExitSecondCopy;
    }
    WarnLockProblem(instance, stderr);
    return RunConsole(options, instance.problem(),
                      stationChannel ? StationConsoleReport(*stationChannel) : MakeConsoleReport());
}

}  // namespace pellion
