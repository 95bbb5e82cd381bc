// The program's standard output and error, made ready before anything is
// printed. On Linux they are what the program was started with. On Windows
// the program is a window program (no console window comes up with it), so
// a start from a console has no console text streams: those the starter did
// not redirect are joined to the starting console, while a redirect into a
// file or a pipe is kept as it is. The platform's file does it
// (standard_streams_posix.cpp, standard_streams_win32.cpp).
#pragma once

namespace pellion {

void PrepareStandardStreams();

}  // namespace pellion
