#include "app/pellion_app.h"

#include <QApplication>
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dialog_wiring.h"
#include "app/front_end_options.h"
#include "app/single_instance.h"
#include "config/command_line.h"
#include "config/startup_config.h"
#include "dialog/pellion_dlg.h"
#include "dialog/port_list.h"
#include "log/message_box.h"
#include "serial/posix_line_port.h"
#include "views/console_view.h"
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

// Boxes of the start-up configuration (an S-record file that cannot be read)
// come before the dialog exists; the view shows them as the dialog would.
void RouteBoxesTo(DialogView& view) {
    SetMessageBoxHandler(
        [&view](const std::string& text, BoxIcon icon, const std::string& caption) {
            view.messageBox(text, icon, caption);
        });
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

}  // namespace

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "pellion: %s (see pellion --help)\n", options.error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (!options.console && !HasDisplay()) {
        std::fputs("pellion: no display; run it with --console\n", stderr);
        return kExitUsage;
    }
    const SingleInstance instance;
    if (!instance.acquired()) return kExitSecondCopy;
    return options.console ? RunConsole(argc, argv, options) : RunWindow(argc, argv, options);
}

int CPellionApp::RunWindow(int argc, char** argv, const FrontEndOptions& options) {
    // The options are read as the program received them, before Qt takes its own out.
    const std::string arguments = JoinArguments(argc, argv);
    QApplication application(argc, argv);
    QtDialogView window;
    RouteBoxesTo(window);
    ApplyStartupConfig(arguments);

    PosixLinePort port;
    CPellionDlg dialog(window, port);
    ConnectWindow(window, dialog);
    if (!dialog.OnInitDialog()) return window.exitCode();
    if (options.port && !SelectPort(window, *options.port))
        std::fprintf(stderr, "pellion: COM%d is not in the port list\n", *options.port);
    return window.run();
}

int CPellionApp::RunConsole(int argc, char** argv, const FrontEndOptions& options) {
    const std::string arguments = JoinArguments(argc, argv);
    QCoreApplication application(argc, argv);
    ConsoleView console(stdout, ::isatty(STDOUT_FILENO) == 1);
    RouteBoxesTo(console);
    ApplyStartupConfig(arguments);

    PosixLinePort port;
    CPellionDlg dialog(console, port);
    console.setActions(ConsoleActions(dialog));
    if (!dialog.OnInitDialog()) return console.exitCode();
    if (options.port && !SelectPort(console, *options.port)) {
        std::printf("[error] COM%d is not in the port list\n", *options.port);
        return kExitFailed;
    }
    console.begin();
    return console.run();
}

}  // namespace pellion
