// What the station knows of one radio: what its updater has said so far, how
// its tries went, and how it ended. Pure: the runner hands in the events and
// the ends of the child processes, with the time of each.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "station/station_event.h"

namespace pellion {

enum class Outcome { Running, Completed, Failed, Interrupted };

// How a child process ended.
struct ChildEnd {
    bool signaled = false;
    int code = 0;         // the exit code, or the signal's number
    bool killed = false;  // the station ended it at once
};

// How one try ended.
struct TryEnd {
    Outcome outcome = Outcome::Failed;
    std::string result;  // "Complete!!", the failure's text, or "interrupted"
};

inline constexpr const char* kCompletedText = "Complete!!";
inline constexpr const char* kInterruptedText = "interrupted";

struct RadioRow {
    using SystemTime = std::chrono::system_clock::time_point;

    int port = 0;
    std::string name;     // the port's friendly name
    std::string logFile;  // empty: no log

    // The current try, as its updater reports it.
    Phase phase = Phase::Waiting;
    int percent = 0;
    long long bytesPerSecond = 0;
    std::optional<std::chrono::seconds> timeLeft;
    std::string status;        // the last status line
    std::string errorBox;      // the last box that was not for information
    bool mustRewrite = false;  // this try's write failed after the erase had been sent

    // Over all tries.
    std::string versionBefore;  // the first version read; empty while none was
    std::string imageCrc;       // 8 hex digits; empty until reported
    int tries = 0;
    bool earlierTryLeftItErased = false;  // an earlier try failed after its erase
    std::optional<SystemTime> started;    // when the first try began
    std::optional<SystemTime> ended;
    Outcome outcome = Outcome::Running;
    std::string result;  // once ended

    // A try begins: what the last one said is forgotten, but not the version
    // read before, the tries, or when the first began.
    void BeginTry(SystemTime now);
    // Takes in what the updater said; false when the event is malformed
    // (then nothing changed).
    bool Apply(const StationEvent& event);
    // The child ended. `stopping`: the station was asked to stop, so a run
    // that had not begun its write counts as interrupted. A crash after
    // Start may have left the flash half-written: it counts as a failed write.
    TryEnd EndTry(const ChildEnd& end, bool stopping);
    // Whether the radio gets another try: the last one failed after the erase
    // and fewer than 1 + retries tries were made.
    bool RetryDue(const TryEnd& last, int retries) const;
    void Finish(const TryEnd& last, SystemTime now);

    bool running() const { return outcome == Outcome::Running; }
    bool completed() const { return outcome == Outcome::Completed; }
    // Until a try completes, a radio whose flash any try erased must be
    // written again before use, even when a later try ended before its erase.
    bool mustBeWrittenAgain() const {
        return !completed() && (mustRewrite || earlierTryLeftItErased);
    }
};

}  // namespace pellion
