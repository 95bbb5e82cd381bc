#include <io.h>
#include <windows.h>

#include "views/terminal.h"

namespace pellion {
namespace {

// The console behind a stream, or nothing.
HANDLE ConsoleOf(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0 || !_isatty(descriptor)) return nullptr;
    // _isatty holds for every character device, NUL and a COM port among
    // them: only a console takes a bar drawn in place.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) return nullptr;
    return handle;
}

// Whether the console acts on the escapes once told to. Some take the mode
// and still print the escape as text (Wine's console does): a table redrawn
// that way would leave a trail of copies and stray brackets. A reset of the
// colours leaves the cursor where it was in a console that acts on it; one
// that prints it moves the cursor, and the probe is wiped again.
bool ActsOnEscapes(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (GetConsoleScreenBufferInfo(console, &before) == 0) return false;
    constexpr char kProbe[] = "\x1b[0m";
    DWORD written = 0;
    if (WriteConsoleA(console, kProbe, sizeof kProbe - 1, &written, nullptr) == 0) return false;
    CONSOLE_SCREEN_BUFFER_INFO after{};
    const bool stayed = GetConsoleScreenBufferInfo(console, &after) != 0 &&
                        after.dwCursorPosition.X == before.dwCursorPosition.X &&
                        after.dwCursorPosition.Y == before.dwCursorPosition.Y;
    if (!stayed) {
        DWORD wiped = 0;
        FillConsoleOutputCharacterA(console, ' ', written, before.dwCursorPosition, &wiped);
        FillConsoleOutputAttribute(console, before.wAttributes, written, before.dwCursorPosition,
                                   &wiped);
        SetConsoleCursorPosition(console, before.dwCursorPosition);
    }
    // The console's own colours, whichever way the reset went.
    SetConsoleTextAttribute(console, before.wAttributes);
    return stayed;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return ConsoleOf(stream) != nullptr;
}

std::size_t TerminalColumns(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == nullptr || GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool TakeCursorMoves(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    if (console == nullptr || GetConsoleMode(console, &mode) == 0) return false;
    // Consoles before Windows 10 refuse the mode: the station then prints lines.
    if (SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    // What the stream holds goes out before the probe, in its place.
    std::fflush(stream);
    if (ActsOnEscapes(console)) return true;
    SetConsoleMode(console, mode);
    return false;
}

}  // namespace pellion
