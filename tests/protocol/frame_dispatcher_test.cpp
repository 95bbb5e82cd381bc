// The dispatcher's action for every tag, in order before the matching, and
// the responder's replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/frame_dispatcher.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

namespace pellion {
namespace {

const std::string kStatus = "status";
const std::string kAck = "ack";
const std::string kModel = "model";
const std::string kVersionReply = "#CVRDQ\t01\t00\t01\t00\r\n";

struct DispatchCase {
    std::string frame;
    std::vector<std::string> replies;
    std::string message;     // IDC_MESSAGE
    std::string curVersion;  // IDC_CUR_VERSION
    bool cancels = false;
    int flashStatus = FrameDispatcher::kNoFlashStatus;
};

// Every tag of the table, with what it answers, shows, cancels or stores.
const std::vector<DispatchCase>& DispatchCases() {
    static const std::vector<DispatchCase> cases = {
        {"#CMDOK\r\n", {}, "", ""},
        {"#CMDER\r\n", {}, "ERROR Response Received.", "", true},
        {"#CMDUN\t12\t00\r\n", {}, "Unknown Command Response Received.", "", true},
        {"#CFLSL\tA7\t00\r\n", {kAck}, "", ""},
        {"#CVRRQ\t6E\r\n", {kAck, kVersionReply, kVersionReply, kAck}, "", ""},
        {"#CVRDQ\t3.00.05\t47\r\n", {}, "", "Current Version : 3.00.05"},
        {"#CMDNR\tKALVESTRA\t34\r\n", {kAck, kModel}, "", ""},
        {"#CMDND\tPX417R-AIS\t00\r\n", {}, "", ""},
        {"#CFLID\tQZC51M\t00\r\n", {kModel, kAck, kStatus, kStatus}, "", ""},
        {"#CFLSD\t1F\t00\r\n", {}, "", "", false, 31},
        {"#CFLMC\t01\t00\r\n", {kAck, kStatus}, "", ""},
        {"#CMDSY\r\n", {kAck}, "", ""},
        {"#CFLER\t000000\t00\r\n", {kAck, kStatus}, "", ""},
        {"#CFLER\tanything at all\t00\r\n", {kAck, kStatus}, "", ""},
        {"#CFLCB\t000000\t00\r\n", {kAck, kStatus}, "", ""},
        {"#CFLSR\t00\t00\r\n", {kAck, kStatus}, "", ""},
        {"#CFLWR\t000080\t00\r\n", {kAck, kStatus}, "", ""},
        {"#XXXXX\t00\t00\r\n", {}, "", ""},
        {"#CMDOKAY\r\n", {}, "", ""},  // only the tag is compared: a plain "#CMDOK"
    };
    return cases;
}

TEST(FrameDispatcher, ActsOnEveryTagOfTheTable) {
    for (const auto& c : DispatchCases()) {
        test::ScriptedPeer peer;
        peer.dispatcher().OnRxFrame(c.frame);
        EXPECT_EQ(peer.replies(), c.replies) << c.frame;
        EXPECT_EQ(peer.text(test::Display::Message), c.message) << c.frame;
        EXPECT_EQ(peer.text(test::Display::CurrentVersion), c.curVersion) << c.frame;
        EXPECT_EQ(peer.exchange().events().IsSet(ManualResetEvents::kCancelEvent), c.cancels)
            << c.frame;
        EXPECT_EQ(peer.dispatcher().FlashStatus(), c.flashStatus) << c.frame;
        EXPECT_FALSE(peer.exchange().events().IsSet(ManualResetEvents::kDoneEvent)) << c.frame;
    }
}

// The dispatcher as the receive thread uses it, with what it hands over kept
// back until the test runs it as the user-interface thread would.
struct LineSide {
    LineSide()
        : exchange({.write = [](const char*, std::size_t count) { return long(count); },
                    .showStatus = [](const std::string&) {},
                    .showMessage = [](const std::string&) {},
                    .setProgressPos = [](int) {},
                    .lineClearAt = {}}),
          dispatcher(
              exchange,
              {
                  .sendAck = [this] { replies.push_back(kAck); },
                  .sendFrame = [this](char* frame) { replies.emplace_back(frame); },
                  .sendModelReply = [this] { replies.push_back(kModel); },
                  .sendStatusReply = [this] { replies.push_back(kStatus); },
                  .showMessage = [this](const std::string& text) { message = text; },
                  .showCurrentVersion = [this](const std::string& text) { curVersion = text; },
                  .post =
                      [this](std::function<void()> work) {
                          // Whatever is handed over is handed over before the
                          // worker can be woken or cancelled.
                          EXPECT_FALSE(events().IsSet(ManualResetEvents::kDoneEvent));
                          EXPECT_FALSE(events().IsSet(ManualResetEvents::kCancelEvent));
                          posted.push_back(std::move(work));
                      },
              }) {}
    ManualResetEvents& events() { return exchange.events(); }
    void RunPosted() {
        for (auto& work : posted) work();
        posted.clear();
    }

    CommandExchange exchange;
    FrameDispatcher dispatcher;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> replies;
    std::string message, curVersion;
};

// On the receive thread a response is stored, cancels and is ticked off at
// once, and only its display is handed over; a request is handed over whole
// and ticked off only after its replies, as before. Once the hand-overs have
// run, every frame has done what OnRxFrame does.
TEST(FrameDispatcher, OnTheReceiveThreadResponsesAreDoneAtOnceRequestsHandedOver) {
    for (const auto& c : DispatchCases()) {
        SCOPED_TRACE(c.frame);
        LineSide line;
        ASSERT_TRUE(line.exchange.expectedSet().Fill(c.frame.substr(0, 6)));
        line.dispatcher.OnLineFrame(c.frame);
        const bool request = !c.replies.empty();
        const bool shows = !c.message.empty() || !c.curVersion.empty();
        EXPECT_EQ(line.posted.size(), request || shows ? 1u : 0u);
        EXPECT_TRUE(line.replies.empty());
        EXPECT_EQ(line.message, "");
        EXPECT_EQ(line.curVersion, "");
        EXPECT_EQ(line.events().IsSet(ManualResetEvents::kDoneEvent), !request);
        EXPECT_EQ(line.events().IsSet(ManualResetEvents::kCancelEvent), c.cancels);
        EXPECT_EQ(line.dispatcher.FlashStatus(), c.flashStatus);

        line.RunPosted();
        EXPECT_EQ(line.replies, c.replies);
        EXPECT_EQ(line.message, c.message);
        EXPECT_EQ(line.curVersion, c.curVersion);
        EXPECT_TRUE(line.events().IsSet(ManualResetEvents::kDoneEvent));
    }
}

// A response right behind a request waits for the request's replies: it is
// not ticked off (no worker woken to write its next command) before the
// request ahead of it has been answered and ticked off on the user-interface
// thread. Once that has run, responses are done at once again.
TEST(FrameDispatcher, OnTheReceiveThreadAResponseBehindARequestKeepsItsPlace) {
    LineSide line;
    ASSERT_TRUE(line.exchange.expectedSet().Fill("#CFLSL#CMDOK"));
    line.dispatcher.OnLineFrame("#CFLSL\tA7\t00\r\n");
    line.dispatcher.OnLineFrame("#CMDOK\r\n");
    EXPECT_EQ(line.posted.size(), 2u);
    EXPECT_EQ(line.exchange.expectedSet().Slots()[1], "#CMDOK");
    EXPECT_FALSE(line.events().IsSet(ManualResetEvents::kDoneEvent));

    line.RunPosted();
    EXPECT_EQ(line.replies, (std::vector<std::string>{kAck}));
    EXPECT_TRUE(line.events().IsSet(ManualResetEvents::kDoneEvent));

    line.events().Reset(ManualResetEvents::kDoneEvent);
    ASSERT_TRUE(line.exchange.expectedSet().Fill("#CMDOK"));
    line.dispatcher.OnLineFrame("#CMDOK\r\n");
    EXPECT_TRUE(line.posted.empty());
    EXPECT_TRUE(line.events().IsSet(ManualResetEvents::kDoneEvent));
}

TEST(FrameDispatcher, VersionReplyResetsTheVersionEveryTime) {
    test::ScriptedPeer peer;
    EXPECT_EQ(peer.dispatcher().CurrentVersionText(), "------");
    peer.dispatcher().OnRxFrame("#CVRDQ\t 03.01.00 \t00\r\n");
    EXPECT_EQ(peer.dispatcher().CurrentVersionText(), "03.01.00");
    EXPECT_EQ(peer.text(test::Display::CurrentVersion), "Current Version : 03.01.00");
    // the responder's five-piece reply leaves no earlier version behind
    peer.dispatcher().OnRxFrame(kVersionReply);
    EXPECT_EQ(peer.dispatcher().CurrentVersionText(), "------");
    EXPECT_EQ(peer.text(test::Display::CurrentVersion), "Current Version : **.**.**");
}

TEST(FrameDispatcher, OnlyTheFrameThatEmptiesTheSetSignalsDone) {
    test::ScriptedPeer peer;
    auto& events = peer.exchange().events();
    ASSERT_TRUE(peer.exchange().expectedSet().Fill("#CMDOK#CFLSD"));
    peer.dispatcher().OnRxFrame("#CFLSD\t00\t7D\r\n");
    EXPECT_FALSE(events.IsSet(ManualResetEvents::kDoneEvent));
    peer.dispatcher().OnRxFrame("#CFLSD\t00\t7D\r\n");  // no slot left for it
    EXPECT_FALSE(events.IsSet(ManualResetEvents::kDoneEvent));
    peer.dispatcher().OnRxFrame("#CMDOK\r\n");
    EXPECT_TRUE(events.IsSet(ManualResetEvents::kDoneEvent));
    events.Reset(ManualResetEvents::kDoneEvent);
    // an already empty set is not "emptied" again
    peer.dispatcher().OnRxFrame("#CMDOK\r\n");
    EXPECT_FALSE(events.IsSet(ManualResetEvents::kDoneEvent));
}

TEST(FrameDispatcher, ErrorResponsesAreMatchedAfterTheyCancel) {
    test::ScriptedPeer peer;
    ASSERT_TRUE(peer.exchange().expectedSet().Fill("#CMDER"));
    peer.dispatcher().OnRxFrame("#CMDER\r\n");
    EXPECT_TRUE(peer.exchange().events().IsSet(ManualResetEvents::kCancelEvent));
    EXPECT_TRUE(peer.exchange().events().IsSet(ManualResetEvents::kDoneEvent));
}

}  // namespace
}  // namespace pellion
