// The application: one copy per user, the start-up configuration from the
// command line, then the main dialog run modally in a window or on the
// console. Exit codes: dialog/exit_codes.h.
#pragma once

#include "dialog/exit_codes.h"

namespace pellion {

struct FrontEndOptions;

class CPellionApp {
  public:
    int Run(int argc, char** argv);

  private:
    int RunWindow(int argc, char** argv, const FrontEndOptions& options);
    int RunConsole(int argc, char** argv, const FrontEndOptions& options);
};

}  // namespace pellion
