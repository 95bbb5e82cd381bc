// What the user does in a front end, delivered to the dialog's handlers.
#pragma once

#include "views/console_view.h"

namespace pellion {

class CPellionDlg;
class QtDialogView;

// Buttons to their commands; the title-bar close to WM_CLOSE (posted, as the
// window system does); window-menu commands to WM_SYSCOMMAND; a firmware
// file the user chose to the dialog's loader.
void ConnectWindow(QtDialogView& window, CPellionDlg& dialog);

// The console's presses to the same handlers.
ConsoleView::Actions ConsoleActions(CPellionDlg& dialog);

}  // namespace pellion
