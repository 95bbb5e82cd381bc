#include <io.h>
#include <windows.h>

#include "views/terminal.h"

namespace pellion {

bool IsTerminal(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0 || !_isatty(descriptor)) return false;
    // _isatty holds for every character device, NUL and a COM port among
    // them: only a console takes a bar drawn in place.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace pellion
