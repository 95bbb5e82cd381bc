// One command sent and its responses awaited: the sending half of the
// protocol, used only from worker threads. The dispatcher (frame_dispatcher.h)
// is the receiving half; the two meet in the ExpectedSet and the events.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/answer_ledger.h"
#include "protocol/expected_set.h"
#include "protocol/manual_reset_events.h"
#include "wire/frame_sender.h"

namespace pellion {

inline constexpr std::size_t kCommandBufferSize = 512;  // working copy and text buffer
// Leaves room for "Command Canceled. (%s)" and its terminator in the buffer.
inline constexpr std::size_t kMaxCommandLength = 491;
inline constexpr int kMaxSends = 3;  // per call
static_assert(kMaxSends <= static_cast<int>(AnswerLedger::kMaxSends));

class CommandExchange {
  public:
    // How the exchange reaches the port and the dialog. Each hook may be
    // called on the worker thread; the dialog carries the display updates
    // out on its user-interface thread before the hook returns.
    struct Hooks {
        FrameWriter write;                                         // the port
        std::function<void(const std::string& text)> showStatus;   // IDC_STATUS
        std::function<void(const std::string& text)> showMessage;  // IDC_MESSAGE
        std::function<void(int pos)> setProgressPos;               // IDC_PROGRESS
        // When everything written so far will have crossed the line (the
        // port's clock); unset: at once. The answer time-out starts then.
        std::function<std::chrono::steady_clock::time_point()> lineClearAt;
    };

    explicit CommandExchange(Hooks hooks);

    // Sends `commandText` (the frame, CR LF included, with a checksum
    // placeholder when longer than 10 characters) up to three times until
    // every tag in `expectedTags` has arrived. Each wait for the answers
    // starts once the command can have crossed the line (lineClearAt).
    //
    // A success that came after a resend, or by the first-slot rule of a
    // time-out, leaves answers owed: they are awaited (up to `timeout` again)
    // before the call returns, and an error or unknown-command answer among
    // them fails the call as a cancel would. Whatever is still owed then is
    // no longer credited to anything, and the call's leftover slots are
    // cleared, so no answer to this command can satisfy the next one.
    //
    // Returns 1 on success, 0 when cancelled, timed out, closed, the line is
    // lost, or called with more than five tags or a command longer than 491
    // characters (a programming error).
    int SendCommand(const char* commandText, const char* expectedTags, int progress,
                    std::chrono::milliseconds timeout);

    // The receiving half: called by the dispatcher for every frame, after the
    // frame's action, on whichever thread dispatches it (the receive thread,
    // or the user-interface thread for a request). Sets DoneEvent when the
    // frame empties the set, or settles the last answer still owed.
    void MatchFrame(std::string_view frame);
    // An error or unknown-command response; `tag` is its FrameTag.
    void Cancel(std::string_view tag);

    // The error or unknown-command tag ("#CMDER", "#CMDUN") that cancelled
    // the last call, empty when it ended otherwise. For the worker that made
    // the call, after it returned.
    std::string LastRefusal() const;

    // Ends the wait in progress and fails every later call (shutdown).
    void Close();

    // The port's device is gone: the wait in progress ends at once, without
    // its remaining sends, and every later call fails without sending until
    // LineRestored(). Any thread.
    void LineLost();
    void LineRestored();
    bool lineLost() const { return events_.Interrupted(); }

    ExpectedSet& expectedSet() { return expected_; }
    ManualResetEvents& events() { return events_; }
    // Replaces the port writer (tests use a scripted peer).
    void setWriter(FrameWriter write);

  private:
    enum class Owed { Settled, Refused, Ended };
    // Waits for the answers the call's earlier sends still owe.
    Owed AwaitOwedAnswers(std::chrono::milliseconds timeout);
    int Canceled(const char* commandText);
    // The call is over: later frames are credited to nothing.
    void CloseLedger();

    Hooks hooks_;
    ExpectedSet expected_;
    ManualResetEvents events_;

    // Held only while the ledger or the refusal is read or written; taken
    // before the events' own lock, never after it.
    mutable std::mutex ledgerMutex_;
    AnswerLedger ledger_;
    bool ledgerOpen_ = false;    // a call is in progress
    bool awaitingOwed_ = false;  // its owed answers are awaited: settling them sets DoneEvent
    std::string refusal_;        // the first refusal tag of the call in progress
    std::string lastRefusal_;    // what cancelled the last call
};

}  // namespace pellion
