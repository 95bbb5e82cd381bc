// The application: one copy per user, the start-up configuration from the
// command line, then the main dialog run modally in a window or on the
// console; or, on Linux, a station that runs a console update per radio.
// Exit codes: dialog/exit_codes.h, the station's with them.
// The platform's file runs it (pellion_app_qt.cpp, pellion_app_win32.cpp);
// the console is theirs in common (console_front_end.h).
#pragma once

namespace pellion {

class CPellionApp {
  public:
    int Run(int argc, char** argv);
};

}  // namespace pellion
