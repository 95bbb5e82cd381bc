// The console front end both platforms share: the dialog run with a console
// view on the calling thread, which becomes the user-interface thread, and
// the start-up configuration from the command line. Plain C++: where the
// platform's loop needs an application object (Qt's on Linux), the caller
// makes it first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/front_end_options.h"
#include "views/console_view.h"

namespace pellion {

class CPellionDlg;

// Who besides the console hears of one run: the station that started it, on
// Linux (station/station_child.h). Made before the dialog.
class ConsoleReport {
  public:
    virtual ~ConsoleReport() = default;
    // The view the dialog drives (passing each call on to the console).
    virtual DialogView& view() = 0;
    // The console's presses as the report needs them seen.
    virtual ConsoleView::Actions Wrap(ConsoleView::Actions actions) = 0;
    // The CRC-32 of what the write will send.
    virtual void ReportImage(std::uint32_t crc) = 0;
    // Why the run ends before it asks the radio anything.
    virtual void ReportRefusal(const std::string& text) = 0;
};

// currentVersion: the radio's version as the dialog has read it so far.
using MakeConsoleReport = std::function<std::unique_ptr<ConsoleReport>(
    ConsoleView& console, std::function<std::string()> currentVersion)>;

// Runs the dialog on the console until it ends; the exit code
// (dialog/exit_codes.h). lockProblem: why the single-instance lock could not
// be made, for the log once the configuration has set its level. report:
// empty for a plain run.
int RunConsole(const FrontEndOptions& options, const std::string& lockProblem,
               const MakeConsoleReport& makeReport = {});

// The console's presses to the dialog's handlers.
ConsoleView::Actions ConsoleActions(CPellionDlg& dialog);

// --port=<n>: selects the entry of port n. False when the list has none.
bool SelectPort(DialogView& view, int number);
// How the note names a port the command line chose.
std::string PortOption(int number);

}  // namespace pellion
