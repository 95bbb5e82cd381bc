// The window's message loop on Windows: the thread's own GetMessage loop,
// with the dialog manager's keyboard (Tab, arrows, mnemonics) for the window,
// until the dialog's logic ends the dialog. The dialog's user-interface loop
// (a message-only window of the same thread) is turned by it too.
#pragma once

#include "views/win32_dialog_view.h"

namespace pellion {

// Shows the window (the logic has initialised the dialog by now), runs until
// `view` ends and returns the dialog's exit code; one that ended in its
// initialisation returns at once. Enter and Escape
// are kept from the dialog manager, so they neither press the default button
// nor close the dialog; the control with the focus still gets them (an
// opened port list closes). A WM_QUIT ends the loop early and is left on the
// queue for the caller; the code is then kExitFailed.
int RunDialogLoop(Win32DialogView& view);

}  // namespace pellion
