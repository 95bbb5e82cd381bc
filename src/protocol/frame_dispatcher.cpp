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

}  // namespace

FrameDispatcher::FrameDispatcher(CommandExchange& exchange, Hooks hooks)
    : exchange_(exchange), hooks_(std::move(hooks)) {}

void FrameDispatcher::AnswerVersionRequest() {
    // One buffer for both sends: the second computes the same checksum again.
    auto reply = kVersionReply.chars;
    hooks_.sendFrame(reply.data());
    hooks_.sendFrame(reply.data());
}

void FrameDispatcher::OnRxFrame(std::string_view frame) {
    switch (ActionFor(FrameTag(frame))) {
        case Action::None:
            break;
        case Action::ErrorResponse:
            hooks_.showMessage(std::string(kErrorResponseText));
            exchange_.Cancel(FrameTag(frame));
            break;
        case Action::UnknownResponse:
            hooks_.showMessage(std::string(kUnknownResponseText));
            exchange_.Cancel(FrameTag(frame));
            break;
        case Action::Ack:
            hooks_.sendAck();
            break;
        case Action::VersionRequest:
            hooks_.sendAck();
            AnswerVersionRequest();
            hooks_.sendAck();
            break;
        case Action::VersionReply: {
            auto reply = ParseVersionReply(frame);
            currentVersionText_ = std::move(reply.currentVersionText);
            hooks_.showCurrentVersion(reply.label);
            break;
        }
        case Action::ModelRequest:
            hooks_.sendAck();
            hooks_.sendModelReply();
            break;
        case Action::ModelReply:
            ParseModelReply(frame);
            break;
        case Action::IdConfirm:
            hooks_.sendModelReply();
            hooks_.sendAck();
            hooks_.sendStatusReply();
            hooks_.sendStatusReply();
            break;
        case Action::StatusReply:
            flashStatus_.store(FlashStatusValue(frame));
            break;
        case Action::AckAndStatus:
            hooks_.sendAck();
            hooks_.sendStatusReply();
            break;
    }
    exchange_.MatchFrame(frame);
}

}  // namespace pellion
