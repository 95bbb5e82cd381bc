// The station: one updater process per radio, all at once, each
// `<program> --console --port=N <the same options>`, so that a fault, hang or
// crash on one never touches another. It reads their events, draws the live
// table on a terminal (one line per event elsewhere), starts another try for
// a radio whose write failed after the erase while tries are left, writes the
// report, and prints the summary.
//
// Ctrl-C (or SIGTERM): the first starts no new try, ends the runs that have
// not begun their write and lets the writes under way finish; the second
// ends every child at once. A hang-up (the terminal closed) is taken as the
// first and never as the second: nobody pressed anything, and the report
// must still be completed. The children hear none of it from the terminal:
// each is in a process group of its own, and the station decides.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dialog/exit_codes.h"  // the station's exit codes: kStation...
#include "station/radio_choice.h"

namespace pellion {

struct StationPlan {
    std::string program;                 // the updater to run for each radio (absolute)
    std::vector<std::string> childArgs;  // after "--console --port=N"
    std::vector<StationRadio> radios;
    int retries = 0;
    // Each radio's log goes to Pellion-COM<n>-<logTime>.txt in the current
    // directory, every try appended; none when false.
    bool logOn = true;
    std::string logTime;  // "HHMM": when the station started
    std::optional<std::string> reportPath;
    std::string programName;  // "pellion 1.0.0", for the report
    std::FILE* out = stdout;
    bool terminal = false;  // out is a terminal: the live table
    std::FILE* err = stderr;
};

// "Pellion-COM33-1405.txt".
std::string StationLogName(int port, const std::string& logTime);

// Runs the plan to its end; the exit code.
int RunStation(const StationPlan& plan);

}  // namespace pellion
