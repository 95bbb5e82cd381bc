// The application on Windows: the window (a native dialog), the console
// front end or the station, one copy per session (the named mutex; a second
// start of the window brings the running copy's window to the front); one
// radio's update of a station holds its port's mutex instead.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/console_front_end.h"
#include "app/front_end_options.h"
#include "app/pellion_app.h"
#include "app/single_instance.h"
#include "app/station_console.h"
#include "app/station_front_end.h"
#include "app/window_startup.h"
#include "dialog/exit_codes.h"
#include "dialog/pellion_dlg.h"
#include "log/log_print.h"
#include "serial/line_port.h"
#include "station/station_channel.h"
#include "views/win32_dialog_loop.h"
#include "views/win32_dialog_view.h"

namespace pellion {
namespace {

// What the user does in the window, to the dialog's handlers. The close
// arrives as the window's own WM_CLOSE, already a message of the loop.
Win32DialogView::Actions WindowActions(CPellionDlg& dialog) {
    return {
        .version = [&dialog] { dialog.OnVersion(); },
        .start = [&dialog] { dialog.OnStart(); },
        .cancel = [&dialog] { dialog.OnCancel(); },
        .repair = [&dialog] { dialog.OnRepair(); },
        .close = [&dialog] { dialog.OnClose(); },
        .portChosen = [&dialog] { dialog.OnPortSelChange(); },
        .systemCommand = [&dialog](unsigned id) { return dialog.OnSysCommand(id); },
        .firmwareChosen = [&dialog](const std::string& path) { dialog.OnOpenFirmware(path); },
        .broughtToFront =
            [] {
                LogPrint("Another copy was started: this one's window is brought to the front.\n");
            },
    };
}

int RunWindow(const FrontEndOptions& options, const std::string& lockProblem) {
    Win32DialogView window;
    ApplyStartupConfigInWindow(options.config, window);
    if (RefuseRecoverInWindow(options, window)) return kExitFailed;
    LogLockProblem(lockProblem);

    const std::unique_ptr<LinePort> port = MakeLinePort();
    CPellionDlg dialog(window, *port);
    window.setActions(WindowActions(dialog));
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
    return RunDialogLoop(window);
}

}  // namespace

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (const std::optional<int> answered = AnswerBeforeFrontEnd(options, stdout, stderr))
        return *answered;
    if (options.station) return RunStationFrontEnd(options);
    // One radio's update of a station: the lock is its port's, and the
    // station hears of every step.
    std::optional<ChannelEnd> stationChannel;
    if (options.console && options.port) stationChannel = StationChannel::TakeFromEnvironment();
    const SingleInstance instance(stationChannel ? PortLockName(*options.port)
                                                 : std::string(kInstanceName));
    if (instance.otherCopyRuns()) {
        if (stationChannel) return RefuseSecondStationCopy(*options.port, *stationChannel);
        std::fputs("pellion: another copy is already running\n", stderr);
        // Who starts the window again is looking for the window.
        if (!options.console && BringRunningWindowToFront())
            std::fputs("pellion: asked it to bring its window to the front\n", stderr);
        return kExitSecondCopy;
    }
    WarnLockProblem(instance, stderr);
    if (options.console)
        return RunConsole(options, instance.problem(),
                          stationChannel ? StationConsoleReport(*stationChannel)
                                         : MakeConsoleReport());
    try {
        return RunWindow(options, instance.problem());
    } catch (const std::runtime_error& error) {
        // No window system to show it in (a service, a session without a desktop).
        std::fprintf(stderr, "pellion: %s; run it with --console\n", error.what());
        return kExitUsage;
    }
}

}  // namespace pellion
