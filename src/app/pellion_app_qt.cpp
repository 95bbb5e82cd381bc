#include "app/pellion_app.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/console_front_end.h"
#include "app/dialog_wiring.h"
#include "app/front_end_options.h"
#include "app/raise_request.h"
#include "app/single_instance.h"
#include "app/station_console.h"
#include "app/station_front_end.h"
#include "app/window_startup.h"
#include "dialog/pellion_dlg.h"
#include "log/log_print.h"
#include "serial/posix_line_port.h"
#include "station/station_channel.h"
#include "views/app_icon.h"
#include "views/qt_dialog_view.h"

namespace pellion {
namespace {

bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// lockProblem: why the single-instance lock could not be made, for the log
// once the start-up configuration has set its level; empty when made.
// raisePath: where to hear second copies (raise_request.h); empty: nowhere.
int RunWindow(int argc, char** argv, const FrontEndOptions& options, const std::string& lockProblem,
              const std::string& raisePath) {
    // The options were read as the program received them, before Qt takes its own out.
    QApplication application(argc, argv);
    QApplication::setWindowIcon(PellionIcon());
    QtDialogView window;
    // From here on, before any box can open: a box the user has lost behind
    // other windows comes to the front as the window would.
    std::unique_ptr<RaiseListener> raiser;
    if (!raisePath.empty()) {
        raiser = std::make_unique<RaiseListener>(raisePath, [&window] {
            LogPrint("Another copy was started: this one's window is brought to the front.\n");
            window.bringToFront();
        });
    }
    ApplyStartupConfigInWindow(options.config, window);
    if (RefuseRecoverInWindow(options, window)) return kExitFailed;
    LogLockProblem(lockProblem);
    if (raiser && !raiser->problem().empty())
        LogPrint("Second copies cannot reach this one (%s).\n", raiser->problem().c_str());

    PosixLinePort port;
    CPellionDlg dialog(window, port);
    ConnectWindow(window, dialog);
    dialog.SetRecover(options.recover);
    dialog.SetWaitForLostPort(true);
    if (!dialog.OnInitDialog()) return window.exitCode();
    if (options.port) {
        if (SelectPort(window, *options.port)) {
            dialog.SetPortChooser(PortOption(*options.port));
        } else {
            std::fprintf(stderr, "pellion: COM%d is not in the port list\n", *options.port);
        }
    }
    return window.run();
}

// stationChannel: the run is one radio's update of a station, which listens
// on this descriptor.
int RunConsoleOnQt(int argc, char** argv, const FrontEndOptions& options,
                   const std::string& lockProblem, std::optional<ChannelEnd> stationChannel) {
    // The console's loop and the station's stop run on Qt's event loop.
    QCoreApplication application(argc, argv);
    return RunConsole(options, lockProblem,
                      stationChannel ? StationConsoleReport(*stationChannel) : MakeConsoleReport());
}

}  // namespace

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (const std::optional<int> answered = AnswerBeforeFrontEnd(options, stdout, stderr))
        return *answered;
    if (options.station) return RunStationFrontEnd(options);
    if (!options.console && !HasDisplay()) {
        std::fputs("pellion: no display; run it with --console\n", stderr);
        return kExitUsage;
    }
    // One radio's update of a station: the lock is its port's, and the
    // station hears of every step.
    std::optional<ChannelEnd> stationChannel;
    if (options.console && options.port) stationChannel = StationChannel::TakeFromEnvironment();
    const SingleInstance instance(InstanceLockPlace(), stationChannel ? PortLockName(*options.port)
                                                                      : std::string(kInstanceName));
    if (instance.otherCopyRuns()) {
        if (stationChannel) return RefuseSecondStationCopy(*options.port, *stationChannel);
        std::fputs("pellion: another copy is already running\n", stderr);
        // Who starts the window again is looking for the window.
        if (!options.console &&
            RequestRaise(RaiseSocketPath(instance.lockPath()), kRaiseAnswerTimeout))
            std::fputs("pellion: asked it to bring its window to the front\n", stderr);
        return kExitSecondCopy;
    }
    WarnLockProblem(instance, stderr);
    if (options.console)
        return RunConsoleOnQt(argc, argv, options, instance.problem(), stationChannel);
    // Only the holder of the lock answers second copies.
    const bool lockHeld = instance.problem().empty() && !instance.lockPath().empty();
    return RunWindow(argc, argv, options, instance.problem(),
                     lockHeld ? RaiseSocketPath(instance.lockPath()) : std::string());
}

}  // namespace pellion
