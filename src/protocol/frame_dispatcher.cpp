#include "protocol/frame_dispatcher.h"

#include <algorithm>
#include <array>

#include "protocol/model_reply.h"
#include "protocol/reply_parsers.h"
#include "wire/frame.h"
#include "wire/messages.h"

namespace pellion {

namespace {

enum class Action {
    None,
    ErrorResponse,
    UnknownResponse,
    Ack,
    VersionRequest,
    VersionReply,
    ModelRequest,
    ModelReply,
    IdConfirm,
    StatusReply,
    AckAndStatus,
};

struct DispatchEntry {
    std::string_view tag;
    Action action;
};

// Tested top to bottom; the tags are all different.
constexpr std::array<DispatchEntry, 16> kDispatchTable{{
    {kTagAck, Action::None},
    {kTagError, Action::ErrorResponse},
    {kTagUnknownCommand, Action::UnknownResponse},
    {kTagUnitRequest, Action::Ack},
    {kTagVersionRequest, Action::VersionRequest},
    {kTagVersionData, Action::VersionReply},
    {kTagModelRequest, Action::ModelRequest},
    {kTagModelName, Action::ModelReply},
    {kTagIdConfirm, Action::IdConfirm},
    {kTagFlashStatus, Action::StatusReply},
    {kTagModeControl, Action::AckAndStatus},
    {kTagCpModeSet, Action::Ack},
    {kTagFlashClear, Action::AckAndStatus},
    {kTagBlankCheck, Action::AckAndStatus},
    {kTagStatusRead, Action::AckAndStatus},
    {kTagFlashProgram, Action::AckAndStatus},
}};

Action ActionFor(std::string_view tag) {
    const auto it = std::find_if(kDispatchTable.begin(), kDispatchTable.end(),
                                 [tag](const DispatchEntry& e) { return e.tag == tag; });
    return it == kDispatchTable.end() ? Action::None : it->action;
}

// The radio's own requests: the responder answers them.
bool IsRequest(Action action) {
    switch (action) {
        case Action::Ack:
        case Action::VersionRequest:
        case Action::ModelRequest:
        case Action::IdConfirm:
        case Action::AckAndStatus:
            return true;
        default:
            return false;
    }
}

}  // namespace

FrameDispatcher::FrameDispatcher(CommandExchange& exchange, Hooks hooks)
    : exchange_(exchange), hooks_(std::move(hooks)) {}

std::string FrameDispatcher::CurrentVersionText() const {
    std::lock_guard lock(versionMutex_);
    return currentVersionText_;
}

void FrameDispatcher::SetCurrentVersionText(std::string text) {
    std::lock_guard lock(versionMutex_);
    currentVersionText_ = std::move(text);
}

void FrameDispatcher::AnswerVersionRequest() {
    // One buffer for both sends: the second computes the same checksum again.
    auto reply = kVersionReply.chars;
    hooks_.sendFrame(reply.data());
    hooks_.sendFrame(reply.data());
}

void FrameDispatcher::AnswerRequest(std::string_view frame) {
    switch (ActionFor(FrameTag(frame))) {
        case Action::Ack:
            hooks_.sendAck();
            break;
        case Action::VersionRequest:
            hooks_.sendAck();
            AnswerVersionRequest();
            hooks_.sendAck();
            break;
        case Action::ModelRequest:
            hooks_.sendAck();
            hooks_.sendModelReply();
            break;
        case Action::IdConfirm:
            hooks_.sendModelReply();
            hooks_.sendAck();
            hooks_.sendStatusReply();
            hooks_.sendStatusReply();
            break;
        case Action::AckAndStatus:
            hooks_.sendAck();
            hooks_.sendStatusReply();
            break;
        default:
            break;
    }
}

void FrameDispatcher::StoreResponse(std::string_view frame, const Show& show) {
    switch (ActionFor(FrameTag(frame))) {
        case Action::ErrorResponse:
            show([this] { hooks_.showMessage(std::string(kErrorResponseText)); });
            exchange_.answerWatch().Refused(FrameTag(frame));
            exchange_.Cancel(FrameTag(frame));
            break;
        case Action::UnknownResponse:
            show([this] { hooks_.showMessage(std::string(kUnknownResponseText)); });
            exchange_.answerWatch().Refused(FrameTag(frame));
            exchange_.Cancel(FrameTag(frame));
            break;
        case Action::VersionReply: {
            auto reply = ParseVersionReply(frame);
            SetCurrentVersionText(std::move(reply.currentVersionText));
            ++versionReplies_;
            show([this, label = std::move(reply.label)] { hooks_.showCurrentVersion(label); });
            break;
        }
        case Action::ModelReply:
            ParseModelReply(frame);
            break;
        case Action::StatusReply: {
            const int status = FlashStatusValue(frame);
            flashStatus_.store(status);
            exchange_.answerWatch().StatusReported(status);
            break;
        }
        default:
            break;
    }
}

void FrameDispatcher::OnRxFrame(std::string_view frame) {
    if (IsRequest(ActionFor(FrameTag(frame)))) {
        AnswerRequest(frame);
    } else {
        StoreResponse(frame, [](const std::function<void()>& display) { display(); });
    }
    exchange_.MatchFrame(frame);
}

void FrameDispatcher::OnLineFrame(std::string_view frame) {
    // A request goes whole: each reply waits until it has left the port, not
    // on the thread that takes the next answer off the line. A frame behind
    // one handed over whole that has not run yet goes whole too, so that no
    // frame is ticked off (and no worker woken to write) ahead of a request
    // that came before it: the frames keep the one order of the line.
    if (IsRequest(ActionFor(FrameTag(frame))) || handedOverWhole_.load() > 0) {
        handedOverWhole_.fetch_add(1);
        hooks_.post([this, text = std::string(frame)] {
            OnRxFrame(text);
            handedOverWhole_.fetch_sub(1);
        });
        return;
    }
    StoreResponse(frame, hooks_.post);
    exchange_.MatchFrame(frame);
}

}  // namespace pellion
