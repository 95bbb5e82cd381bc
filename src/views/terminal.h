// Whether a stream is a terminal a person watches, so that the console may
// draw its progress bar in place; a file, a pipe or a redirect gets lines.
// The platform gives it (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

#include <cstdio>

namespace pellion {

bool IsTerminal(std::FILE* stream);

}  // namespace pellion
