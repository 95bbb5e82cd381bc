// One command sent and its responses awaited: the sending half of the
// protocol, used only from worker threads. The dispatcher (frame_dispatcher.h)
// is the receiving half; the two meet in the ExpectedSet and the events.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/answer_ledger.h"
#include "protocol/answer_watch.h"
#include "protocol/expected_set.h"
#include "protocol/manual_reset_events.h"
#include "wire/frame_sender.h"

namespace pellion {

inline constexpr std::size_t kCommandBufferSize = 512;  // working copy and text buffer
// Leaves room for "Command Canceled. (%s)" and its terminator in the buffer.
inline constexpr std::size_t kMaxCommandLength = 491;
inline constexpr int kMaxSends = 3;  // per call
static_assert(kMaxSends <= static_cast<int>(AnswerLedger::kMaxSends));
// Spans of the command's time-out the line may take to go quiet after owed
// answers were given up, before the call fails as out of step.
inline constexpr int kQuietSpans = 3;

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
    // Owed answers given up may still come, and each would be taken for the
    // next command's: so the call returns only once the line has been quiet
    // for `timeout` (late frames are absorbed and restart the span; a refusal
    // among them fails the call). A line that never goes quiet within
    // kQuietSpans such spans fails the call as out of step. The answer watch
    // is told of the give-up either way.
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

    // After the last command of a span in which owed answers were given up
    // (AnswerWatch::OwedAnswersWereGivenUp), with nothing outstanding: true
    // when no acknowledgement or refusal has come since that command began
    // that it did not take, nor comes within `span`. One that comes shows the
    // exchange was out of step: the command took an earlier command's answer
    // and its own is still on its way. (A stray status proves nothing: radios
    // differ in whether they add one to an acknowledgement.) Also false when
    // the wait is ended by a close or a lost line. Worker thread, between
    // calls.
    bool ConfirmInStep(std::chrono::milliseconds span);

    // The radio's refusals and error statuses over the write: the dispatcher
    // feeds it, the exchange tells it of every give-up.
    AnswerWatch& answerWatch() { return watch_; }
    const AnswerWatch& answerWatch() const { return watch_; }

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
    enum class Owed { Settled, Refused, Ended, OutOfStep };
    // Waits for the answers the call's earlier sends still owe.
    Owed AwaitOwedAnswers(std::chrono::milliseconds timeout);
    // After owed answers were given up: waits for a span of `quiet` in which
    // nothing arrives.
    Owed AwaitQuietLine(std::chrono::milliseconds quiet);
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
    // Every frame sets DoneEvent and is counted in absorbed_: the line is
    // awaited quiet.
    bool quieting_ = false;
    int absorbed_ = 0;
    // An acknowledgement that no call took sets DoneEvent (a refusal sets
    // CancelEvent anyway).
    bool listening_ = false;
    // Acknowledgements and refusals no call took, since the last call began.
    int strayAnswers_ = 0;
    std::string strayTag_;     // the first of them
    std::string refusal_;      // the first refusal tag of the call in progress
    std::string lastRefusal_;  // what cancelled the last call

    AnswerWatch watch_;
};

}  // namespace pellion
