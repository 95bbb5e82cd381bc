#include "protocol/command_exchange.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "config/config_block.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/frame.h"

namespace pellion {

namespace {

constexpr char kDebugOutputLevel = '1';  // LogLevel that also shows each command

bool ShowsSentCommand() {
    return ConfigBlock.ModeFlags[3] == kDebugOutputLevel;
}

}  // namespace

CommandExchange::CommandExchange(Hooks hooks) : hooks_(std::move(hooks)) {}

void CommandExchange::setWriter(std::function<long(const char*, std::size_t)> write) {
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

    char text[kCommandBufferSize];
    if (ShowsSentCommand()) {
        std::snprintf(text, sizeof text, "Send [%s]", commandText);
        hooks_.setText(ControlId::IDC_MESSAGE, text);
    }

    events_.Reset(ManualResetEvents::kDoneEvent);
    events_.Reset(ManualResetEvents::kCancelEvent);

    char work[kCommandBufferSize];
    std::memcpy(work, commandText, commandLength + 1);
    const std::size_t length = commandLength;

    for (int retry = 0;;) {
        expected_.Fill(expected);

        const bool wellFormed =
            length <= kChecksumThreshold ||
            FrameChecksum(std::string_view(work, length), work + length - 4) >= 0;
        if (wellFormed) {
            LogPrint("TX:(%03d)[%s]\n", static_cast<int>(length), work);
            hooks_.write(work, length);
        } else {
            ShowMessageBox("Send Data Format Error");
        }

        const int result = events_.WaitAny(timeout);
        if (result == ManualResetEvents::kDoneEvent) break;
        if (result == ManualResetEvents::kCancelEvent) {
            std::snprintf(text, sizeof text, "Command Canceled. (%s)", commandText);
            hooks_.setText(ControlId::IDC_STATUS, text);
            LogPrint("Canceled.\n");
            return 0;
        }
        if (result == ManualResetEvents::kWaitAbandoned) return 0;
        if (expected_.FirstSlotEmpty()) {
            LogPrint("Continue by time out.\n");
            break;
        }
        ++retry;
        LogPrint("Command retry %d count.\n", retry);
        if (retry >= kMaxSends) {
            std::snprintf(text, sizeof text, "Response time out. (%.6s)", work);
            hooks_.setText(ControlId::IDC_STATUS, text);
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

}  // namespace pellion
