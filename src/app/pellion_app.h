// The application: one copy per user, the start-up configuration from the
// command line, then the main dialog run modally in a window or on the
// console. Process exit codes: 0 for a normal end, 2 when the line settings
// are invalid, no port is found or the automatic connection fails; 1 for a
// second copy, a bad front-end option, no display, and (console) any other
// failure.
#pragma once

namespace pellion {

struct FrontEndOptions;

inline constexpr int kExitSecondCopy = 1;  // ends at once: no window, no log line
inline constexpr int kExitUsage = 1;

class CPellionApp {
  public:
    int Run(int argc, char** argv);

  private:
    int RunWindow(int argc, char** argv, const FrontEndOptions& options);
    int RunConsole(int argc, char** argv, const FrontEndOptions& options);
};

}  // namespace pellion
