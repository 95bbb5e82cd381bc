/*
 * Reports why the single-instance lock could not be made, on a stream or in the log; an empty
 * problem text means there is nothing to say.
 */
#include "app/single_instance.h"

#include "log/log_print.h"

namespace pellion {

void WarnLockProblem(const SingleInstance& instance, std::FILE* err) {
    if (instance.problem().empty()) return;
    // The colon and the path are printed only when a path is known.
    std::fprintf(err, "pellion: no single-instance lock (%s%s%s); running without it\n",
                 instance.problem().c_str(), instance.lockPath().empty() ? "" : ": ",
                 instance.lockPath().c_str());
}

void LogLockProblem(const std::string& problem) {
    if (!problem.empty())
        LogPrint("Single-instance lock not made (%s); running on.\n", problem.c_str());
}

}  // namespace pellion
