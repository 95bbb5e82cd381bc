#include "protocol/command_exchange.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "log/log_print.h"
#include "wire/frame_sender.h"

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

    events_.Reset(ManualResetEvents::kDoneEvent);
    events_.Reset(ManualResetEvents::kCancelEvent);

    char work[kCommandBufferSize];
    std::memcpy(work, commandText, commandLength + 1);

    for (int retry = 0;;) {
        expected_.Fill(expected);
        // A malformed frame shows its box and is not sent; the attempt still
        // waits, as an unanswered one would. The write's result is not
        // looked at: a lost write times out like a lost answer.
        SendFrame(work, hooks_.write);

        const int result = events_.WaitAny(timeout + UntilLineClear(hooks_.lineClearAt));
        if (result == ManualResetEvents::kDoneEvent) break;
        if (result == ManualResetEvents::kCancelEvent) {
            std::snprintf(text, sizeof text, "Command Canceled. (%s)", commandText);
            hooks_.showStatus(text);
            LogPrint("Canceled.\n");
            return 0;
        }
        if (result == ManualResetEvents::kWaitAbandoned) return 0;
        if (result == ManualResetEvents::kWaitInterrupted) {
            // No resend: the line the answers would come over is gone.
            LogPrint("Port lost: command ended.\n");
            return 0;
        }
        if (expected_.FirstSlotEmpty()) {
            LogPrint("Continue by time out.\n");
            break;
        }
        ++retry;
        LogPrint("Command retry %d count.\n", retry);
        if (retry >= kMaxSends) {
            std::snprintf(text, sizeof text, "Response time out. (%.6s)", work);
            hooks_.showStatus(text);
            LogPrint("Time out.\n");
            return 0;
        }
    }
    if (progress > 0) hooks_.setProgressPos(progress);
    return 1;
}

void CommandExchange::MatchFrame(std::string_view frame) {
    if (expected_.Match(frame) == ExpectedSet::MatchResult::Emptied) {
        events_.Set(ManualResetEvents::kDoneEvent);
    }
}

void CommandExchange::Cancel() {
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
