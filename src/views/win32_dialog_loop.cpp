#include "views/win32_dialog_loop.h"

#include <windows.h>

#include "dialog/exit_codes.h"

namespace pellion {
namespace {

bool IsDialogKey(const MSG& message) {
    return message.message == WM_KEYDOWN &&
           (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
}

}  // namespace

int RunDialogLoop(Win32DialogView& view) {
    view.show();
    MSG message;
    while (!view.ended()) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // Someone asked the thread to end: leave that for the caller's loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            return kExitFailed;
        }
        if (got < 0) return kExitFailed;  // the queue cannot be read; no later turn mends it
        if (!IsDialogKey(message) && IsDialogMessageA(view.window(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return view.exitCode();
}

}  // namespace pellion
