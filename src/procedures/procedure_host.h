// What the update procedures need of the dialog that runs them. The
// procedures run on a worker thread; every call here may block until the
// dialog's user-interface thread has carried it out.
#pragma once

#include <chrono>
#include <string>

namespace pellion {

using namespace std::chrono_literals;

// FlashStatus before the radio has reported one (and after a status request
// went unanswered): a value that can pass neither as ready (0) nor as busy
// (1), nor be taken for a report of error bits.
inline constexpr int kNoFlashStatus = -1;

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
