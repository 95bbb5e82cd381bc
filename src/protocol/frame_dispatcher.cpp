#include "protocol/frame_dispatcher.h"

#include <algorithm>
#include <array>

#include "protocol/model_reply.h"
#include "protocol/reply_parsers.h"
#include "serial/frame.h"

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
    {"#CMDOK", Action::None},
    {"#CMDER", Action::ErrorResponse},
    {"#CMDUN", Action::UnknownResponse},
    {"#CFLSL", Action::Ack},
    {"#CVRRQ", Action::VersionRequest},
    {"#CVRDQ", Action::VersionReply},
    {"#CMDNR", Action::ModelRequest},
    {"#CMDND", Action::ModelReply},
    {"#CFLID", Action::IdConfirm},
    {"#CFLSD", Action::StatusReply},
    {"#CFLMC", Action::AckAndStatus},
    {"#CMDSY", Action::Ack},
    {"#CFLER", Action::AckAndStatus},
    {"#CFLCB", Action::AckAndStatus},
    {"#CFLSR", Action::AckAndStatus},
    {"#CFLWR", Action::AckAndStatus},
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
    std::array<char, kResponderVersionReply.size() + 1> reply{};
    std::copy(kResponderVersionReply.begin(), kResponderVersionReply.end(), reply.begin());
    hooks_.sendFrame(reply.data());
    hooks_.sendFrame(reply.data());
}

void FrameDispatcher::OnRxFrame(std::string_view frame) {
    switch (ActionFor(FrameTag(frame))) {
        case Action::None:
            break;
        case Action::ErrorResponse:
            hooks_.setText(ControlId::IDC_MESSAGE, std::string(kErrorResponseText));
            exchange_.Cancel();
            break;
        case Action::UnknownResponse:
            hooks_.setText(ControlId::IDC_MESSAGE, std::string(kUnknownResponseText));
            exchange_.Cancel();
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
            hooks_.setText(ControlId::IDC_CUR_VERSION, reply.label);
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
