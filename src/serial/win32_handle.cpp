/*
 * Closes the held handle before storing the next, skipping null.
 */
#include "serial/win32_handle.h"

#include <windows.h>

namespace pellion {

void Win32Handle::reset(void* handle) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
}

}  // namespace pellion
