#include "protocol/command_exchange.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "log/log_print.h"
#include "wire/frame_sender.h"
#include "wire/messages.h"

namespace pellion {

namespace {

constexpr char kDebugOutputLevel = '1';  // LogLevel that also shows each command

bool ShowsSentCommand() {
    return LogLevel() == kDebugOutputLevel;
}

// On a slow line a command takes a while to cross it (278 bytes at 300 baud:
// 9.3 s), and a pseudo-terminal or USB CDC device takes the bytes at once
// whatever the rate, so the answer time-out is added to the time the line
// needs, not counted from the write.
std::chrono::milliseconds UntilLineClear(
    const std::function<std::chrono::steady_clock::time_point()>& lineClearAt) {
    if (!lineClearAt) return std::chrono::milliseconds(0);
    const auto left = lineClearAt() - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace

CommandExchange::CommandExchange(Hooks hooks) : hooks_(std::move(hooks)) {}

void CommandExchange::setWriter(FrameWriter write) {
    hooks_.write = std::move(write);
}

int CommandExchange::SendCommand(const char* commandText, const char* expectedTags, int progress,
                                 std::chrono::milliseconds timeout) {
    const std::size_t commandLength = std::strlen(commandText);
    const std::string_view expected(expectedTags);
    if (commandLength > kMaxCommandLength || ExpectedTagCount(expected) > ExpectedSet::kSlotCount) {
        // The callers are the program's own procedures; no radio can cause this.
        assert(!"SendCommand: command text or expected tags too long");
        LogPrint("SendCommand: command rejected.\n");
        return 0;
    }
    {
        std::lock_guard lock(ledgerMutex_);
        lastRefusal_.clear();
    }
    if (events_.Closed()) return 0;
    if (events_.Interrupted()) {
        LogPrint("Port lost: command not sent.\n");
        return 0;
    }

    char text[kCommandBufferSize];
    if (ShowsSentCommand()) {
        std::snprintf(text, sizeof text, "Send [%s]", commandText);
        hooks_.showMessage(text);
    }

    {
        // One step for the dispatcher: a refusal counts for this call with
        // its tag, or was before it and is forgotten with its event.
        std::lock_guard lock(ledgerMutex_);
        events_.Reset(ManualResetEvents::kDoneEvent);
        events_.Reset(ManualResetEvents::kCancelEvent);
        ledger_.Clear();
        refusal_.clear();
        awaitingOwed_ = false;
        quieting_ = false;
        listening_ = false;
        strayAnswers_ = 0;
        strayTag_.clear();
        ledgerOpen_ = true;
    }

    char work[kCommandBufferSize];
    std::memcpy(work, commandText, commandLength + 1);

    int result = 0;
    bool owesAnswers = false;  // success after a resend or by the first-slot rule
    for (int retry = 0;;) {
        expected_.Fill(expected);
        // Recorded before the write, as the slots are: its answer may come
        // before the write returns.
        {
            std::lock_guard lock(ledgerMutex_);
            ledger_.Sent(expected);
        }
        // A malformed frame shows its box and is not sent; the attempt still
        // waits, as an unanswered one would. Beyond that the write's result
        // is not looked at: a lost write times out like a lost answer.
        if (SendFrame(work, hooks_.write) < 0) {
            std::lock_guard lock(ledgerMutex_);
            ledger_.Withdraw();
        }

        const int wait = events_.WaitAny(timeout + UntilLineClear(hooks_.lineClearAt));
        if (wait == ManualResetEvents::kDoneEvent) {
            owesAnswers = retry > 0;
            result = 1;
            break;
        }
        if (wait == ManualResetEvents::kCancelEvent) {
            result = Canceled(commandText);
            break;
        }
        if (wait == ManualResetEvents::kWaitAbandoned) break;
        if (wait == ManualResetEvents::kWaitInterrupted) {
            // No resend: the line the answers would come over is gone.
            LogPrint("Port lost: command ended.\n");
            break;
        }
        if (expected_.FirstSlotEmpty()) {
            LogPrint("Continue by time out.\n");
            owesAnswers = true;
            result = 1;
            break;
        }
        ++retry;
        LogPrint("Command retry %d count.\n", retry);
        if (retry >= kMaxSends) {
            std::snprintf(text, sizeof text, "Response time out. (%.6s)", work);
            hooks_.showStatus(text);
            LogPrint("Time out.\n");
            break;
        }
    }
    if (result == 1 && owesAnswers) {
        switch (AwaitOwedAnswers(timeout)) {
            case Owed::Settled:
                break;
            case Owed::Refused:
                result = Canceled(commandText);
                break;
            case Owed::Ended:
                result = 0;
                break;
            case Owed::OutOfStep:
                std::snprintf(text, sizeof text, "Answers out of step. (%.6s)", work);
                hooks_.showStatus(text);
                result = 0;
                break;
        }
    }
    CloseLedger();
    if (result == 1 && progress > 0) hooks_.setProgressPos(progress);
    return result;
}

int CommandExchange::Canceled(const char* commandText) {
    char text[kCommandBufferSize];
    std::snprintf(text, sizeof text, "Command Canceled. (%s)", commandText);
    hooks_.showStatus(text);
    LogPrint("Canceled.\n");
    std::lock_guard lock(ledgerMutex_);
    lastRefusal_ = refusal_;
    return 0;
}

CommandExchange::Owed CommandExchange::AwaitOwedAnswers(std::chrono::milliseconds timeout) {
    // Only the ledger is consulted from here on: a late answer matched
    // against the leftover slots would prove nothing about which send it
    // answers.
    expected_.Fill({});
    const auto deadline =
        std::chrono::steady_clock::now() + timeout + UntilLineClear(hooks_.lineClearAt);
    bool logged = false;
    for (;;) {
        std::size_t owing = 0;
        bool pastDeadline = false;
        {
            std::lock_guard lock(ledgerMutex_);
            if (ledger_.Refused()) return Owed::Refused;
            owing = ledger_.OwingSends();
            if (owing == 0) return Owed::Settled;
            pastDeadline = std::chrono::steady_clock::now() >= deadline;
            if (!pastDeadline) {
                // Under the ledger's lock, so that the frame that settles the
                // last answer sets DoneEvent after this reset, not before it.
                // DoneEvent may also be left from a slot emptied just before
                // the slots were cleared; the ledger decides either way.
                awaitingOwed_ = true;
                events_.Reset(ManualResetEvents::kDoneEvent);
            }
        }
        if (pastDeadline) {
            // Dropped, spoilt on the line, or later still than awaited.
            LogPrint("Answers still owed to %d earlier send(s): no longer awaited.\n",
                     static_cast<int>(owing));
            watch_.OwedAnswersGivenUp();
            return AwaitQuietLine(timeout);
        }
        if (!logged) {
            LogPrint("Awaiting the answers owed to %d earlier send(s).\n", static_cast<int>(owing));
            logged = true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int wait = events_.WaitAny(std::max(left, std::chrono::milliseconds(0)));
        if (wait == ManualResetEvents::kCancelEvent) return Owed::Refused;
        if (wait == ManualResetEvents::kWaitAbandoned) return Owed::Ended;
        if (wait == ManualResetEvents::kWaitInterrupted) {
            LogPrint("Port lost: command ended.\n");
            return Owed::Ended;
        }
    }
}

CommandExchange::Owed CommandExchange::AwaitQuietLine(std::chrono::milliseconds quiet) {
    // A late answer that still comes would be taken for the next command's,
    // and every answer after it for the command after that: the line must
    // show it has nothing more on its way before the next command goes.
    LogPrint("Awaiting %d ms in which nothing arrives: late answers would be out of step.\n",
             static_cast<int>(quiet.count()));
    const auto deadline = std::chrono::steady_clock::now() + kQuietSpans * quiet;
    {
        std::lock_guard lock(ledgerMutex_);
        events_.Reset(ManualResetEvents::kDoneEvent);
        quieting_ = true;
        absorbed_ = 0;
    }
    Owed result = Owed::Settled;
    for (;;) {
        const int wait = events_.WaitAny(quiet + UntilLineClear(hooks_.lineClearAt));
        int absorbed = 0;
        bool refused = false;
        {
            // Counted and reset in one step: a frame after it sets DoneEvent
            // again.
            std::lock_guard lock(ledgerMutex_);
            absorbed = std::exchange(absorbed_, 0);
            events_.Reset(ManualResetEvents::kDoneEvent);
            refused = ledger_.Refused();
        }
        if (refused || wait == ManualResetEvents::kCancelEvent) {
            result = Owed::Refused;
            break;
        }
        if (wait == ManualResetEvents::kWaitAbandoned) {
            result = Owed::Ended;
            break;
        }
        if (wait == ManualResetEvents::kWaitInterrupted) {
            LogPrint("Port lost: command ended.\n");
            result = Owed::Ended;
            break;
        }
        if (absorbed == 0 && wait == ManualResetEvents::kWaitTimeout) {
            LogPrint("Nothing arrived for %d ms: the answers are in step again.\n",
                     static_cast<int>(quiet.count()));
            break;
        }
        LogPrint("Late answer absorbed: %d frame(s).\n", absorbed);
        if (std::chrono::steady_clock::now() >= deadline) {
            LogPrint("The line did not go quiet: the answers are out of step.\n");
            result = Owed::OutOfStep;
            break;
        }
    }
    std::lock_guard lock(ledgerMutex_);
    quieting_ = false;
    return result;
}

bool CommandExchange::ConfirmInStep(std::chrono::milliseconds span) {
    std::string stray;
    {
        std::lock_guard lock(ledgerMutex_);
        if (strayAnswers_ == 0) {
            events_.Reset(ManualResetEvents::kDoneEvent);
            events_.Reset(ManualResetEvents::kCancelEvent);
            listening_ = true;
        }
        stray = strayTag_;
    }
    int wait = ManualResetEvents::kDoneEvent;
    if (stray.empty()) {
        wait = events_.WaitAny(span);
        std::lock_guard lock(ledgerMutex_);
        listening_ = false;
        stray = strayTag_;
    }
    if (wait == ManualResetEvents::kWaitTimeout && stray.empty()) {
        LogPrint("No answer came in %d ms with none outstanding: the answers are in step.\n",
                 static_cast<int>(span.count()));
        return true;
    }
    if (wait == ManualResetEvents::kWaitAbandoned || wait == ManualResetEvents::kWaitInterrupted) {
        LogPrint("The answers could not be shown in step: the wait ended.\n");
        return false;
    }
    LogPrint("An answer came with none outstanding (%s): the answers were out of step.\n",
             stray.c_str());
    return false;
}

void CommandExchange::CloseLedger() {
    std::lock_guard lock(ledgerMutex_);
    ledgerOpen_ = false;
    awaitingOwed_ = false;
}

std::string CommandExchange::LastRefusal() const {
    std::lock_guard lock(ledgerMutex_);
    return lastRefusal_;
}

void CommandExchange::MatchFrame(std::string_view frame) {
    // The ledger first: a worker woken by DoneEvent reads it. All of it under
    // the ledger's lock: the worker may find the slot emptied by its own
    // time-out, end the command and start the next one before DoneEvent is
    // set here; the next command resets DoneEvent under this lock, so the
    // event can never outlive the command this frame answered.
    std::lock_guard lock(ledgerMutex_);
    const std::string_view tag = FrameTag(frame);
    bool settled = false;
    const bool credited = ledgerOpen_ && ledger_.Credit(tag);
    if (credited && awaitingOwed_) settled = ledger_.OwingSends() == 0;
    const auto match = expected_.Match(frame);
    const bool emptied = match == ExpectedSet::MatchResult::Emptied;
    // An acknowledgement no send owed (a refusal is counted by Cancel).
    const bool stray = tag == kTagAck && !credited && match == ExpectedSet::MatchResult::NoSlot;
    if (stray && strayAnswers_++ == 0) strayTag_ = tag;
    if (quieting_) ++absorbed_;
    if (settled || emptied || quieting_ || (stray && listening_)) {
        events_.Set(ManualResetEvents::kDoneEvent);
    }
}

void CommandExchange::Cancel(std::string_view tag) {
    std::lock_guard lock(ledgerMutex_);
    if (ledgerOpen_) {
        ledger_.Refuse();
        if (refusal_.empty()) refusal_ = FrameTag(tag);
    } else if (strayAnswers_++ == 0) {
        // No call to take it (a call takes every refusal: it cancels it).
        strayTag_ = FrameTag(tag);
    }
    events_.Set(ManualResetEvents::kCancelEvent);
}

void CommandExchange::Close() {
    events_.Close();
}

void CommandExchange::LineLost() {
    events_.SetInterrupted(true);
}

void CommandExchange::LineRestored() {
    events_.SetInterrupted(false);
}

}  // namespace pellion
