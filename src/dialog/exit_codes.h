// The program's exit codes, for every front end.
#pragma once

namespace pellion {

inline constexpr int kExitNormal = 0;  // a normal end; --console: the update completed
inline constexpr int kExitFailed = 1;  // --console: every other failure
// --console: the radio already has what this copy would write (the gate's
// "latest" for a version it could read). Not a failure: a script or the
// station tells it apart from one.
inline constexpr int kExitUpToDate = 3;
inline constexpr int kExitConnectionFailed =
    2;  // invalid line settings, no port, no automatic connection
inline constexpr int kExitSecondCopy = 1;  // another copy runs: ends at once
inline constexpr int kExitUsage = 1;       // an unknown front-end option, or no display

}  // namespace pellion
