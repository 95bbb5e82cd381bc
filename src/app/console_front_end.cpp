/*
 * Runs one console update: builds the console view and, when a factory is given, a report around
 * it, applies the configuration, then makes the port and the dialog and hands control to the
 * console's loop. The dialog drives the report's view if there is one, while presses travel back
 * through the actions given to the console. Message boxes are routed before the configuration is
 * applied, because that step may already raise one. The early exits tell both standard output and
 * the report why.
 */
#include "app/console_front_end.h"

#include <cstdio>
#include <utility>

#include "app/single_instance.h"
#include "block/config_block.h"
#include "config/startup_config.h"
#include "dialog/pellion_dlg.h"
#include "dialog/port_list.h"
#include "image/image_store.h"
#include "image/written_chunks.h"
#include "log/message_box.h"
#include "serial/line_port.h"
#include "views/console_words.h"
#include "views/terminal.h"

namespace pellion {
namespace {

// Boxes of the start-up configuration (an S-record file that cannot be read)
// come before the dialog exists; the view shows them as the dialog would.
void RouteBoxesTo(DialogView& view) {
    SetMessageBoxHandler(
        [&view](const std::string& text, BoxIcon icon, const std::string& caption) {
            view.messageBox(text, icon, caption);
        });
}

}  // namespace

// The first entry whose text yields the number wins; without a match the view's selection stays as
// it was.
bool SelectPort(DialogView& view, int number) {
    for (int i = 0; i < view.portCount(); ++i) {
        if (PortNumberFromEntry(view.portText(i)) == number) {
            view.selectPort(i);
            return true;
        }
    }
    return false;
}

std::string PortOption(int number) {
    return "--port=" + std::to_string(number);
}

// The actions hold the dialog by reference, so they may be called only while it lives.
ConsoleView::Actions ConsoleActions(CPellionDlg& dialog) {
    return {
        .pressVersion = [&dialog] { dialog.OnVersion(); },
        .pressStart = [&dialog] { dialog.OnStart(); },
        .requestClose = [&dialog] { dialog.OnClose(); },
        .updateCompleted = [&dialog] { return dialog.UpdateCompleted(); },
        .radioUpToDate = [&dialog] { return dialog.RadioUpToDate(); },
    };
}

int RunConsole(const FrontEndOptions& options, const std::string& lockProblem,
               const MakeConsoleReport& makeReport) {
    ConsoleView console(stdout, IsTerminal(stdout));
    const CPellionDlg* running = nullptr;  // the dialog, once it exists
    std::unique_ptr<ConsoleReport> report;
    if (makeReport) {
        // The report is made before the dialog, so it gets a function instead of the text: it
        // answers with an empty string until `running` is set below.
        report = makeReport(console, [&running] {
            return running ? running->CurrentVersionText() : std::string();
        });
    }
    DialogView& view = report ? report->view() : console;
    RouteBoxesTo(view);
    ApplyStartupConfig(options.config);
    LogLockProblem(lockProblem);
    if (const std::string refusal = RecoverOptionRefusal(options); !refusal.empty()) {
        std::printf("[error] %s\n", refusal.c_str());
        if (report) report->ReportRefusal(refusal);
        return kExitFailed;
    }
    // This comes after the configuration, so the CRC covers the image store and flash range this
    // run will use.
    if (report) {
        report->ReportImage(
            DigestWrittenChunks(TheImageStore(), FlashStartValue, ConfigBlock.FlashEndValue).crc);
    }

    const std::unique_ptr<LinePort> port = MakeLinePort();
    CPellionDlg dialog(view, *port);
    running = &dialog;
    dialog.SetRecover(options.recover);
    ConsoleView::Actions actions = ConsoleActions(dialog);
    console.setActions(report ? report->Wrap(std::move(actions)) : std::move(actions));
    if (!dialog.OnInitDialog()) return console.exitCode();
    if (options.port && !SelectPort(view, *options.port)) {
        const std::string text = "COM" + std::to_string(*options.port) + " is not in the port list";
        std::printf("[error] %s\n", text.c_str());
        if (report) report->ReportRefusal(text + ".");
        return kExitFailed;
    }
    if (options.port) dialog.SetPortChooser(report ? "the station" : PortOption(*options.port));
    // Both branches go on to console.run(), so a refused image also ends through the console's
    // loop and its exit code.
    if (dialog.ImageWritable()) {
        console.begin();
    } else {
        // Nothing to write: a script learns it now, not after the radio was asked.
        if (report) report->ReportRefusal(ConsoleWords(dialog.ImageRefusalText()));
        dialog.OnClose();
    }
    return console.run();
}

}  // namespace pellion
