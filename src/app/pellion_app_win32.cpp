// The application on Windows: the console front end alone for now, one copy
// per session (the named mutex). The window (a native dialog) and the
// station are still to come: asked for, they end the program with a line
// that says so, before anything is opened.
#include <cstdio>
#include <optional>

#include "app/console_front_end.h"
#include "app/front_end_options.h"
#include "app/pellion_app.h"
#include "app/single_instance.h"
#include "dialog/exit_codes.h"

namespace pellion {

int CPellionApp::Run(int argc, char** argv) {
    const FrontEndOptions options = ParseFrontEndOptions(argc, argv);
    if (const std::optional<int> answered = AnswerBeforeFrontEnd(options, stdout, stderr))
        return *answered;
    if (options.station) {
        std::fputs("pellion: --station is not available on Windows yet\n", stderr);
        return kExitNotOnWindows;
    }
    if (!options.console) {
        std::fputs(
            "pellion: the window comes with a later release on Windows; run it with --console\n",
            stderr);
        return kExitNotOnWindows;
    }
    const SingleInstance instance;
    if (instance.otherCopyRuns()) {
        std::fputs("pellion: another copy is already running\n", stderr);
        return kExitSecondCopy;
    }
    WarnLockProblem(instance, stderr);
    return RunConsole(options, instance.problem());
}

}  // namespace pellion
