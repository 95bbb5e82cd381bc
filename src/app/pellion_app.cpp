#include "app/pellion_app.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/copy_info.h"
#include "app/dialog_wiring.h"
#include "app/front_end_options.h"
#include "app/raise_request.h"
#include "app/single_instance.h"
#include "app/station_front_end.h"
#include "block/config_block.h"
#include "block/text_slot.h"
#include "config/startup_config.h"
#include "dialog/pellion_dlg.h"
#include "dialog/port_list.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/posix_line_port.h"
#include "station/station_channel.h"
#include "station/station_child.h"
#include "views/app_icon.h"
#include "views/console_view.h"
#include "views/qt_dialog_view.h"
#include "views/terminal.h"

namespace pellion {
namespace {

bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// Boxes of the start-up configuration (an S-record file that cannot be read)
// come before the dialog exists; the view shows them as the dialog would.
void RouteBoxesTo(DialogView& view) {
    SetMessageBoxHandler(
        [&view](const std::string& text, BoxIcon icon, const std::string& caption) {
            view.messageBox(text, icon, caption);
        });
}

struct EarlyBox {
    std::string text;
    BoxIcon icon;
};

// Runs the start-up configuration, then shows its boxes captioned with the
// window title it leaves: /t may come after the /f whose file fails.
void ApplyStartupConfigInWindow(std::span<const ConfigOption> options, QtDialogView& window) {
    std::vector<EarlyBox> early;
    SetMessageBoxHandler([&early](const std::string& text, BoxIcon icon, const std::string&) {
        early.push_back({text, icon});
    });
    ApplyStartupConfig(options);
    SetMessageBoxHandler({});
    const std::string title(SlotText(ConfigBlock.WindowTitle));
    window.setTitle(title);
    for (const EarlyBox& box : early) window.messageBox(box.text, box.icon, title);
}

void WarnLockProblem(const SingleInstance& instance) {
    if (instance.problem().empty()) return;
    std::fprintf(stderr, "pellion: no single-instance lock (%s%s%s); running without it\n",
                 instance.problem().c_str(), instance.lockPath().empty() ? "" : ": ",
                 instance.lockPath().c_str());
}

// The log's level is known only once the start-up configuration has run.
void LogLockProblem(const std::string& problem) {
    if (!problem.empty())
        LogPrint("Single-instance lock not made (%s); running on.\n", problem.c_str());
}

// --port=<n>: select the entry of port n. False when the list has none.
bool SelectPort(DialogView& view, int number) {
    for (int i = 0; i < view.portCount(); ++i) {
        if (PortNumberFromEntry(view.portText(i)) == number) {
            view.selectPort(i);
            return true;
        }
    }
    return false;
}

// How the note names a port the command line chose.
std::string PortOption(int number) {
    return "--port=" + std::to_string(number);
}

}  // namespace

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "pellion: %s (see pellion --help)\n", options.error.c_str());
        return options.errorExitCode;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (options.station) return RunStationFrontEnd(options);
    if (!options.console && !HasDisplay()) {
        std::fputs("pellion: no display; run it with --console\n", stderr);
        return kExitUsage;
    }
    // One radio's update of a station: the lock is its port's, and the
    // station hears of every step.
    const std::optional<int> stationChannel =
        options.console && options.port ? StationChannel::TakeFromEnvironment() : std::nullopt;
    const SingleInstance instance(InstanceLockPlace(), stationChannel ? PortLockName(*options.port)
                                                                      : std::string(kInstanceName));
    if (instance.otherCopyRuns()) {
        if (stationChannel) {
            const std::string text = "COM" + std::to_string(*options.port) +
                                     " is being updated by another copy of Pellion.";
            std::fprintf(stderr, "pellion: %s\n", text.c_str());
            StationChannel(*stationChannel).Send(EventKind::Box, {"error", text});
            return kExitSecondCopy;
        }
        std::fputs("pellion: another copy is already running\n", stderr);
        // Who starts the window again is looking for the window.
        if (!options.console &&
            RequestRaise(RaiseSocketPath(instance.lockPath()), kRaiseAnswerTimeout))
            std::fputs("pellion: asked it to bring its window to the front\n", stderr);
        return kExitSecondCopy;
    }
    WarnLockProblem(instance);
    if (options.console) return RunConsole(argc, argv, options, instance.problem(), stationChannel);
    // Only the holder of the lock answers second copies.
    const bool lockHeld = instance.problem().empty() && !instance.lockPath().empty();
    return RunWindow(argc, argv, options, instance.problem(),
                     lockHeld ? RaiseSocketPath(instance.lockPath()) : std::string());
}

int CPellionApp::RunWindow(int argc, char** argv, const FrontEndOptions& options,
                           const std::string& lockProblem, const std::string& raisePath) {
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
    LogLockProblem(lockProblem);
    if (raiser && !raiser->problem().empty())
        LogPrint("Second copies cannot reach this one (%s).\n", raiser->problem().c_str());

    PosixLinePort port;
    CPellionDlg dialog(window, port);
    ConnectWindow(window, dialog);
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

int CPellionApp::RunConsole(int argc, char** argv, const FrontEndOptions& options,
                            const std::string& lockProblem, std::optional<int> stationChannel) {
    QCoreApplication application(argc, argv);
    ConsoleView console(stdout, IsTerminal(stdout));
    const CPellionDlg* running = nullptr;  // the dialog, once it exists
    std::unique_ptr<StationChild> station;
    if (stationChannel) {
        station = std::make_unique<StationChild>(*stationChannel, console, [&running] {
            return running ? running->CurrentVersionText() : std::string();
        });
    }
    DialogView& view = station ? station->view() : console;
    RouteBoxesTo(view);
    ApplyStartupConfig(options.config);
    LogLockProblem(lockProblem);
    if (station) {
        station->ReportImage(
            DigestWrittenChunks(TheImageStore(), FlashStartValue, ConfigBlock.FlashEndValue).crc);
    }

    PosixLinePort port;
    CPellionDlg dialog(view, port);
    running = &dialog;
    ConsoleView::Actions actions = ConsoleActions(dialog);
    console.setActions(station ? station->Wrap(std::move(actions)) : std::move(actions));
    if (!dialog.OnInitDialog()) return console.exitCode();
    if (options.port && !SelectPort(view, *options.port)) {
        const std::string text = "COM" + std::to_string(*options.port) + " is not in the port list";
        std::printf("[error] %s\n", text.c_str());
        if (station) station->ReportRefusal(text + ".");
        return kExitFailed;
    }
    if (options.port) dialog.SetPortChooser(station ? "the station" : PortOption(*options.port));
    if (dialog.ImageWritable()) {
        console.begin();
    } else {
        // Nothing to write: a script learns it now, not after the radio was asked.
        if (station) station->ReportRefusal(dialog.ImageRefusalText());
        dialog.OnClose();
    }
    return console.run();
}

}  // namespace pellion
