// Whether a stream is a terminal a person watches, so that the console may
// draw its progress bar in place; a file, a pipe or a redirect gets lines.
// The platform gives it (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdio>

namespace pellion {

bool IsTerminal(std::FILE* stream);

// The terminal's width in columns; 0 when the stream is none or it does not say.
std::size_t TerminalColumns(std::FILE* stream);

// Asks the terminal to take the escape sequences that move the cursor and
// clear lines, for a table redrawn in place; false when it cannot. A POSIX
// terminal always takes them; a Windows console only once told to, and only
// one that then acts on them rather than printing them (tried once, unseen).
bool TakeCursorMoves(std::FILE* stream);

}  // namespace pellion
