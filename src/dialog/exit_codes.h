// The program's exit codes, every front end's, in one place: what a console
// run's code (--console, pellion.com) says of the radio it updated, and what
// the station's code says of all its radios. The window ends with 0 when
// closed and with 2 where the dialog ends it so. --help prints the table
// below (and the manual page is made from --help); README, the docs and the
// Windows first steps say it in the same words.
#pragma once

#include <string_view>

namespace pellion {

// One radio's update, as a console run ends it.
inline constexpr int kExitNormal = 0;  // written: "Complete!!"; any other run that ended normally
// The update did not complete: a version the program does not update or
// could not read, a refused or missing firmware file, no image, a failed or
// stopped write, a second Ctrl-C.
inline constexpr int kExitFailed = 1;
// Invalid line settings, no port, or the automatic connection failed.
inline constexpr int kExitConnectionFailed = 2;
// The radio needs no update: the version check found the latest version on
// a radio whose version it could read. Not a failure: nothing was written,
// and nothing had to be; a script or the station tells it apart from one.
inline constexpr int kExitUpToDate = 3;

// Ends before any radio is asked, on every front end.
inline constexpr int kExitBadOptionValue = 2;  // a long option's value out of its limits
inline constexpr int kExitSecondCopy = 1;      // another copy runs: ends at once
inline constexpr int kExitUsage = 1;           // an unknown front-end option, or no display

// The station's, over all its radios.
inline constexpr int kStationCompleted = 0;   // every radio ended complete or up to date
inline constexpr int kStationFailed = 1;      // any radio failed or was interrupted
inline constexpr int kStationNotStarted = 2;  // nothing to update, or the report cannot be written

// Each code in words, in the order a reader meets them: written, nothing to
// write, not written, not started.
struct ExitCodeMeaning {
    int code;
    std::string_view run;      // what it says at the end of a run (the console's)
    std::string_view station;  // ... at the end of a station's run (after "--station: ")
};

inline constexpr ExitCodeMeaning kExitCodeTable[] = {
    {kExitNormal, "the radio was written (\"Complete!!\"), or any other run ended normally",
     "every radio ended complete or up to date"},
    {kExitUpToDate,
     "the radio needs no update: the version check found the latest version, and "
     "nothing was written",
     "such a radio counts as up to date"},
    {kExitFailed,
     "the update did not complete: an unsupported or unreadable version, a "
     "refused or missing firmware file, no image, a failed or stopped write, a "
     "second Ctrl-C; also an unknown option, and a second copy while one runs",
     "any radio's update did not complete or was interrupted"},
    {kExitConnectionFailed,
     "nothing was started: invalid line settings, no port, the automatic "
     "connection failed, or a long option's value is out of its limits",
     "also when no port matched, or the report cannot be written at the start"},
};

static_assert(kExitUpToDate != kExitFailed && kExitUpToDate != kExitConnectionFailed,
              "a radio that needs no update must be told apart from a failure");
static_assert(kStationCompleted == kExitNormal && kStationFailed == kExitFailed &&
                  kStationNotStarted == kExitConnectionFailed,
              "the station's codes are the console's for the same outcomes");

}  // namespace pellion
