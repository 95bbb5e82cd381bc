// Every frame the receive side accepted, one at a time and in the order of
// arrival: acts on its tag (stores a response, or answers a request as a
// radio would), then ticks the tag off the exchange's ExpectedSet. The action
// always completes before the tag is ticked off, so a worker woken by
// DoneEvent finds the stored values in place. Refusals and flash statuses
// also go to the exchange's AnswerWatch, whichever command they answer.
//
// Two ways in. OnRxFrame does all of it on the calling thread (the
// user-interface thread's handler of WM_RX_FRAME). OnLineFrame is for the
// receive thread itself, so that an answer reaches the waiting worker in one
// hop: a response is stored and ticked off at once there, and only what the
// dialog must show is handed over (the `post` hook); a request is handed over
// whole, since its replies are written on the user-interface thread and must
// leave before it is ticked off, as OnRxFrame does it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/command_exchange.h"

namespace pellion {

inline constexpr std::string_view kErrorResponseText = "ERROR Response Received.";
inline constexpr std::string_view kUnknownResponseText = "Unknown Command Response Received.";

class FrameDispatcher {
  public:
    // The responder's frame senders (the serial link's in the product) and
    // the dialog's displays, all called on the user-interface thread; and the
    // way to it from the receive thread.
    struct Hooks {
        std::function<void()> sendAck;
        std::function<void(char* frame)> sendFrame;  // fills the checksum in place
        std::function<void()> sendModelReply;
        std::function<void()> sendStatusReply;
        std::function<void(const std::string& text)> showMessage;          // IDC_MESSAGE
        std::function<void(const std::string& label)> showCurrentVersion;  // IDC_CUR_VERSION
        // Queues `work` for the user-interface thread behind what was queued
        // before it (WM_RX_FRAME's way). Needed by OnLineFrame only.
        std::function<void(std::function<void()> work)> post;
    };

    FrameDispatcher(CommandExchange& exchange, Hooks hooks);

    // The whole of a frame on the calling thread: action, then matching.
    void OnRxFrame(std::string_view frame);

    // On the receive thread, for every good frame in the order of arrival.
    // A response: its value stored and its tag ticked off now, which wakes
    // the worker when it was the last awaited; what it shows (the message of
    // an error or unknown-command response, the current version's label) is
    // posted first, so it reaches the window ahead of anything the woken
    // worker shows. A request, and any frame that comes while one handed
    // over has not run yet: posted whole to OnRxFrame. Nothing at all is
    // posted for a frame that needs nothing of the dialog (an
    // acknowledgement, a status).
    void OnLineFrame(std::string_view frame);

    // Written by either way in (the receive thread or the user-interface
    // thread), read by any thread.
    std::string CurrentVersionText() const;
    void SetCurrentVersionText(std::string text);
    // Version replies ("#CVRDQ") stored so far: a version request that saw
    // none leaves CurrentVersionText as an earlier reply set it.
    unsigned VersionReplies() const { return versionReplies_.load(); }

    // Written here, read and reset by the worker; atomic because a status
    // frame can arrive while no exchange orders the two.
    int FlashStatus() const { return flashStatus_.load(); }
    void SetFlashStatus(int value) { flashStatus_.store(value); }

    // No status has been reported yet: a value that can pass neither as ready
    // (0) nor as busy (1), so a status check that runs before any status frame
    // came does not mistake it for a report.
    static constexpr int kNoFlashStatus = -1;

  private:
    using Show = std::function<void(std::function<void()> display)>;
    // A response's action: stores what it reports, or cancels; its display
    // goes through `show` (run at once, or posted).
    void StoreResponse(std::string_view frame, const Show& show);
    // A request's replies, written one after the other.
    void AnswerRequest(std::string_view frame);
    void AnswerVersionRequest();

    CommandExchange& exchange_;
    Hooks hooks_;
    mutable std::mutex versionMutex_;
    std::string currentVersionText_{"------"};  // versionMutex_
    std::atomic<int> flashStatus_{kNoFlashStatus};
    std::atomic<unsigned> versionReplies_{0};
    // Frames OnLineFrame handed over whole whose OnRxFrame has not ended:
    // counted up on the receive thread, down on the user-interface thread.
    std::atomic<int> handedOverWhole_{0};
};

}  // namespace pellion
