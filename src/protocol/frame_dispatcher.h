// Every frame the receive side accepted, on the user-interface thread, one at
// a time: acts on its tag (stores a response, or answers a request as a radio
// would), then ticks the tag off the exchange's ExpectedSet. The action always
// completes before the tag is ticked off, so a worker woken by DoneEvent finds
// the stored values in place.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/command_exchange.h"

namespace pellion {

inline constexpr std::string_view kErrorResponseText = "ERROR Response Received.";
inline constexpr std::string_view kUnknownResponseText = "Unknown Command Response Received.";

class FrameDispatcher {
  public:
    // The responder's frame senders (the serial link's in the product) and
    // the dialog's displays. All are called on the user-interface thread.
    struct Hooks {
        std::function<void()> sendAck;
        std::function<void(char* frame)> sendFrame;  // fills the checksum in place
        std::function<void()> sendModelReply;
        std::function<void()> sendStatusReply;
        std::function<void(const std::string& text)> showMessage;          // IDC_MESSAGE
        std::function<void(const std::string& label)> showCurrentVersion;  // IDC_CUR_VERSION
    };

    FrameDispatcher(CommandExchange& exchange, Hooks hooks);

    void OnRxFrame(std::string_view frame);

    // Read on the user-interface thread only.
    const std::string& CurrentVersionText() const { return currentVersionText_; }
    void SetCurrentVersionText(std::string text) { currentVersionText_ = std::move(text); }

    // Written here, read and reset by the worker; atomic because a status
    // frame can arrive while no exchange orders the two.
    int FlashStatus() const { return flashStatus_.load(); }
    void SetFlashStatus(int value) { flashStatus_.store(value); }

    // No status has been reported yet: a value that can pass neither as ready
    // (0) nor as busy (1), so a status check that runs before any status frame
    // came does not mistake it for a report.
    static constexpr int kNoFlashStatus = -1;

  private:
    void AnswerVersionRequest();

    CommandExchange& exchange_;
    Hooks hooks_;
    std::string currentVersionText_{"------"};
    std::atomic<int> flashStatus_{kNoFlashStatus};
};

}  // namespace pellion
