/*
 * Answers from the stream's file descriptor, through isatty and the window-size ioctl.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "views/terminal.h"

namespace pellion {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

std::size_t TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A successful call can still report 0 columns, meaning unknown.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

bool TakeCursorMoves(std::FILE* stream) {
    return IsTerminal(stream);
}

}  // namespace pellion
