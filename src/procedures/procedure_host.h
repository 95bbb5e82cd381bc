// What the update procedures need of the dialog that runs them. The
// procedures run on a worker thread; every call here may block until the
// dialog's user-interface thread has carried it out.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pellion {

using namespace std::chrono_literals;

// FlashStatus before the radio has reported one (and after a status request
// went unanswered): a value that can pass neither as ready (0) nor as busy
// (1), nor be taken for a report of error bits.
inline constexpr int kNoFlashStatus = -1;

// The first refusal or error status the radio sent in the write's span,
// whichever command it ended up credited to.
struct RadioObjection {
    std::string refusal;          // "#CMDER" or "#CMDUN"; empty for a status
    int status = kNoFlashStatus;  // else a flash status other than ready (0) and busy (1)
};

// Task kinds of WM_TASK_DONE's lParam.
enum TaskKind : int { TASK_VERSION = 1, TASK_WRITE = 2, TASK_REPAIR = 3 };

// Every time-out and pause of the procedures, so that tests can shorten them.
struct UpdateTiming {
    std::chrono::milliseconds unitRequestTimeout = 5000ms;  // per send
    std::chrono::milliseconds versionTimeout = 5000ms;      // per send
    std::chrono::milliseconds commandTimeout =
        5000ms;  // per send: CP mode, model, ID, finish, repair
    std::chrono::milliseconds writeModeTimeout = 20000ms;  // per send, when it also awaits a status
    std::chrono::milliseconds flashClearTimeout = 10000ms;  // per send
    std::chrono::milliseconds blankCheckTimeout = 5000ms;   // per send
    std::chrono::milliseconds chunkTimeout = 8000ms;        // per send of one 128-byte chunk
    std::chrono::milliseconds statusTimeout = 2000ms;       // per send of a status request
    std::chrono::milliseconds stepPause = 1000ms;           // before write mode and CP mode
    std::chrono::milliseconds busyPause = 1000ms;           // after a busy or error status
    std::chrono::milliseconds readyDelay = 2000ms;          // timer 1: version passed -> Start
    std::chrono::milliseconds portWaitInterval = 1000ms;    // looks for a lost port's return
};

class ProcedureHost {
  public:
    virtual ~ProcedureHost() = default;

    // The command exchange: 1 success, 0 failure.
    virtual int SendCommand(const char* commandText, const char* expectedTags, int progress,
                            std::chrono::milliseconds timeout) = 0;
    // After a failed SendCommand: the error or unknown-command tag ("#CMDER",
    // "#CMDUN") that cancelled it; empty when it failed otherwise.
    virtual std::string LastRefusal() const = 0;
    virtual int FlashStatus() const = 0;

    // The write's span, from its write-mode command to the end of its finish
    // (on: begins it with nothing seen; off: ends it). Answers carry no
    // address: once the exchange has given up an answer it owed, the radio's
    // refusal or error status may be credited to a later command than its
    // own, so the span is watched as a whole.
    virtual void WatchWriteSpan(bool on) = 0;
    // The radio's first refusal or error status in the span so far.
    virtual std::optional<RadioObjection> WriteSpanObjection() const = 0;
    // After the finish, with nothing outstanding: true when the answers are
    // shown in step. At once when no owed answer was given up in the span;
    // otherwise only when no answer comes within `wait` that the finish did
    // not take (one that comes was the finish's own, behind an earlier
    // command's that the finish took).
    virtual bool AnswersInStep(std::chrono::milliseconds wait) = 0;
    virtual void SetFlashStatus(int value) = 0;
    virtual void SendAck() = 0;

    // The dialog's status line (IDC_STATUS).
    virtual void SetStatusText(const std::string& text) = 0;
    // A line under the status for what the user must know besides it (the
    // status keeps its own text); empty clears it.
    virtual void SetStatusNote(const std::string& note) = 0;
    virtual void SetProgressRange(int max) = 0;
    virtual void SetProgressPos(int pos) = 0;

    // WM_TASK_DONE: returns when the dialog's reaction, boxes included, is over.
    virtual void TaskDone(int result, TaskKind kind) = 0;
    // Sleep on the worker; ends early when the dialog is closing.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
    virtual const UpdateTiming& timing() const = 0;
};

}  // namespace pellion
