// The stop on Windows: the console's control events, taken by a handler the
// system runs on a thread of its own. Ctrl-C and Ctrl-Break are the first
// and second stop, as on Linux. A console that closes (or a logoff, a
// shutdown) is a hang-up: the system ends the process once the handler
// returns, or after a few seconds, so the handler holds it until the
// station is done or nearly all of that time has gone. The children have no
// console and go on with their writes.
#include <windows.h>

#include <chrono>
#include <deque>

#include "station/child_process_win32.h"
#include "station/station_wait.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

// Windows gives a closing console 5 s: what is left after this is for the
// system's own end of the process.
constexpr auto kCloseGrace = 4500ms;

// Guarded by the activity's mutex.
std::deque<StopKind> gStops;
bool gCatching = false;  // a StopRequests is alive
bool gDone = false;      // and has gone: the station is done

BOOL WINAPI OnConsoleControl(DWORD event) {
    StationActivity& activity = TheStationActivity();
    std::unique_lock lock(activity.mutex);
    if (!gCatching) return FALSE;
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    gStops.push_back(closing ? StopKind::HangUp : StopKind::Interrupt);
    activity.changed.notify_all();
    if (closing) activity.changed.wait_for(lock, kCloseGrace, [] { return gDone; });
    return TRUE;
}

}  // namespace

struct StopRequests::Source {};

StopRequests::StopRequests() : source_(std::make_unique<Source>()) {
    {
        std::lock_guard lock(TheStationActivity().mutex);
        gStops.clear();
        gCatching = true;
        gDone = false;
    }
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
    StationActivity& activity = TheStationActivity();
    std::lock_guard lock(activity.mutex);
    // The handler stays: a console that closes now still finds it and
    // learns at once that the station is done.
    gCatching = false;
    gDone = true;
    activity.changed.notify_all();
}

std::vector<StopKind> StopRequests::Drain() {
    std::lock_guard lock(TheStationActivity().mutex);
    std::vector<StopKind> kinds(gStops.begin(), gStops.end());
    gStops.clear();
    return kinds;
}

void WaitForActivity(const std::vector<ChildProcess*>& children, StopRequests& /*stops*/,
                     std::chrono::milliseconds limit) {
    StationActivity& activity = TheStationActivity();
    std::unique_lock lock(activity.mutex);
    const auto news = [&children] {
        if (!gStops.empty()) return true;
        for (const ChildProcess* child : children) {
            const ChildProcess::Os& os = child->os();
            if (!os.inbox.empty() || (os.readerDone && !os.eventsTaken)) return true;
        }
        return false;
    };
    if (limit.count() < 0) {
        activity.changed.wait(lock, news);
    } else {
        activity.changed.wait_for(lock, limit, news);
    }
}

}  // namespace pellion
