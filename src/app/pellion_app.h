// The application: one copy per user, the start-up configuration from the
// command line, then the main dialog run modally in a window or on the
// console; or a station that runs a console update per radio. Exit codes:
// dialog/exit_codes.h (a station's: station/station_runner.h).
#pragma once

#include <optional>
#include <string>

#include "dialog/exit_codes.h"

namespace pellion {

struct FrontEndOptions;

class CPellionApp {
  public:
    int Run(int argc, char** argv);

  private:
    // lockProblem: why the single-instance lock could not be made, for the
    // log once the start-up configuration has set its level; empty when made.
    // raisePath: where to hear second copies (raise_request.h); empty: nowhere.
    int RunWindow(int argc, char** argv, const FrontEndOptions& options,
                  const std::string& lockProblem, const std::string& raisePath);
    // stationChannel: the run is one radio's update of a station, which
    // listens on this descriptor.
    int RunConsole(int argc, char** argv, const FrontEndOptions& options,
                   const std::string& lockProblem, std::optional<int> stationChannel);
};

}  // namespace pellion
