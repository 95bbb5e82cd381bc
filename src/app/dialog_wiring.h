// What the user does in the window, delivered to the dialog's handlers (the
// console's presses: console_front_end.h).
#pragma once

namespace pellion {

class CPellionDlg;
class QtDialogView;

// Buttons to their commands; the title-bar close to WM_CLOSE (posted, as the
// window system does); window-menu commands to WM_SYSCOMMAND; a firmware
// file the user chose to the dialog's loader.
void ConnectWindow(QtDialogView& window, CPellionDlg& dialog);

}  // namespace pellion
