// Answers owed to earlier sends of a command: the ledger that counts them,
// and the exchange that awaits them, so that a late answer never satisfies
// the command sent after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "protocol/answer_ledger.h"
#include "protocol/command_exchange.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::Answer;

const std::string kOk = "#CMDOK\r\n";
const std::string kError = "#CMDER\r\n";
// Per wait. A late answer comes half a wait into the next wait, so that a
// loaded machine has half a wait either side. Under Wine a thread's wake-up
// on a loaded machine can take longer than half of 300 ms.
#ifdef _WIN32
constexpr auto kWait = 600ms;
#else
constexpr auto kWait = 300ms;
#endif

// --- The ledger --------------------------------------------------------------

TEST(AnswerLedger, CreditsEachFrameToTheOldestSendOwingIt) {
    struct Step {
        char kind;  // 's' sent (text = tags), 'f' frame (text = tag), 'r' refusal, 'w' withdraw
        std::string text;
        bool credited;      // for 'f'
        std::size_t owing;  // afterwards
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool refused = false;
    };
    const std::vector<Case> cases = {
        {"one send answered",
         {{'s', "#CMDOK#CFLSD", false, 1}, {'f', "#CFLSD", true, 1}, {'f', "#CMDOK", true, 0}}},
        {"a tag owed twice needs two frames",
         {{'s', "#CMDOK#CVRDQ#CMDOK", false, 1},
          {'f', "#CMDOK", true, 1},
          {'f', "#CVRDQ", true, 1},
          {'f', "#CMDOK", true, 0}}},
        {"a frame nobody owes",
         {{'s', "#CMDOK", false, 1}, {'f', "#CFLSD", false, 1}, {'f', "#CMDOK", true, 0}}},
        {"the late answer and the resend's own",
         {{'s', "#CMDOK#CFLSD", false, 1},
          {'s', "#CMDOK#CFLSD", false, 2},
          {'f', "#CMDOK", true, 2},
          {'f', "#CFLSD", true, 1},
          {'f', "#CMDOK", true, 1},
          {'f', "#CFLSD", true, 0},
          {'f', "#CMDOK", false, 0}}},
        // The first send's status was lost: the resend's status settles it,
        // and the resend still owes one.
        {"half an answer, then a whole one",
         {{'s', "#CMDOK#CFLSD", false, 1},
          {'f', "#CMDOK", true, 1},
          {'s', "#CMDOK#CFLSD", false, 2},
          {'f', "#CMDOK", true, 2},
          {'f', "#CFLSD", true, 1}}},
        {"a refusal settles the oldest send",
         {{'s', "#CMDOK", false, 1},
          {'s', "#CMDOK", false, 2},
          {'r', "", false, 1},
          {'f', "#CMDOK", true, 0}},
         true},
        {"a send that never went out owes nothing",
         {{'s', "#CMDOK", false, 1}, {'w', "", false, 0}, {'f', "#CMDOK", false, 0}}},
        {"nothing awaited", {{'s', "", false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerLedger ledger;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
                case 's':
                    EXPECT_TRUE(ledger.Sent(step.text)) << "step " << i;
                    break;
                case 'f':
                    EXPECT_EQ(ledger.Credit(step.text), step.credited) << "step " << i;
                    break;
                case 'r':
                    ledger.Refuse();
                    break;
                case 'w':
                    ledger.Withdraw();
                    break;
            }
            EXPECT_EQ(ledger.OwingSends(), step.owing) << "step " << i;
        }
        EXPECT_EQ(ledger.Refused(), c.refused);
    }
}

TEST(AnswerLedger, HoldsThreeSendsAndClears) {
    AnswerLedger ledger;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ledger.Sent("#CMDOK"));
    EXPECT_FALSE(ledger.Sent("#CMDOK"));
    EXPECT_FALSE(AnswerLedger().Sent(std::string(36, '#')));  // six tags: more than the slots
    EXPECT_EQ(ledger.OwingSends(), 3u);
    ledger.Refuse();
    ledger.Clear();
    EXPECT_EQ(ledger.OwingSends(), 0u);
    EXPECT_EQ(ledger.Sends(), 0u);
    EXPECT_FALSE(ledger.Refused());
    EXPECT_FALSE(ledger.Credit("#CMDOK"));
}

// --- The exchange --------------------------------------------------------------

// Two calls of "#CMDSY" (expects "#CMDOK") one after the other; the script
// answers the writes of both, in order.
struct OwedCase {
    const char* name;
    std::vector<Answer> script;
    int first;
    int second;
    std::vector<std::string> firstLog;  // lines besides TX/RX of the first call
    std::string status;                 // IDC_STATUS after the first call
    std::string refusal;                // LastRefusal() after the first call
    std::size_t writes;                 // both calls together
};

void PrintTo(const OwedCase& c, std::ostream* os) {
    *os << c.name;
}

class OwedAnswers : public testing::TestWithParam<OwedCase> {};

void RunOwedCase(const OwedCase& c, test::Delivery delivery) {
    test::LogCapture log;
    test::ScriptedPeer peer(c.script, delivery);
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, kWait), c.first);
    EXPECT_EQ(peer.exchange().LastRefusal(), c.refusal);
    EXPECT_EQ(peer.text(test::Display::Status), c.status);
    EXPECT_EQ(log.linesBesidesFrames(), c.firstLog);
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 2, kWait), c.second);
    peer.WaitIdle();
    EXPECT_EQ(peer.writes().size(), c.writes);
}

TEST_P(OwedAnswers, NoAnswerSatisfiesTheNextCommand) {
    RunOwedCase(GetParam(), test::Delivery::UiThread);
}

TEST_P(OwedAnswers, NoAnswerSatisfiesTheNextCommandWhenMatchedOnTheReceiveThread) {
    RunOwedCase(GetParam(), test::Delivery::ReceiveThread);
}

const std::string kAwaitingOne = "Awaiting the answers owed to 1 earlier send(s).\n";
const std::string kGivenUp = "Answers still owed to 1 earlier send(s): no longer awaited.\n";
// After owed answers were given up: the line must be quiet for one wait.
const std::string kAwaitingQuiet = "Awaiting " + std::to_string(kWait.count()) +
                                   " ms in which nothing arrives: late answers would be out of "
                                   "step.\n";
const std::string kQuietAgain = "Nothing arrived for " + std::to_string(kWait.count()) +
                                " ms: the answers are in step again.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OwedAnswers,
    testing::Values(
        // The first send's answer comes after its wait and satisfies the
        // resend; the resend's own answer comes after that and is awaited,
        // so the second command, which the radio never answers, times out.
        OwedCase{"LateAnswerThenTheResendsOwn",
                 {{{kOk}, kWait * 3 / 2}, {{kOk}, kWait}},
                 1,
                 0,
                 {"Command retry 1 count.\n", kAwaitingOne},
                 "",
                 "",
                 5},
        // No duplicate ever comes: awaited for one time-out, then given up.
        OwedCase{"DroppedAnswer",
                 {{}, {{kOk}}, {{kOk}}},
                 1,
                 1,
                 {"Command retry 1 count.\n", kAwaitingOne, kGivenUp, kAwaitingQuiet, kQuietAgain},
                 "",
                 "",
                 3},
        // The resend is refused after the late answer satisfied it: the
        // command fails, and the refusal does not cancel the next one.
        OwedCase{"RefusalOfTheResend",
                 {{{kOk}, kWait * 3 / 2}, {{kError}, kWait}, {{kOk}}},
                 0,
                 1,
                 {"Command retry 1 count.\n", kAwaitingOne, "Canceled.\n"},
                 "Command Canceled. (#CMDSY\r\n)",
                 "#CMDER",
                 3},
        // The resend's own answer comes later still, after it was given up:
        // the line must go quiet before the next command, so the answer is
        // absorbed there instead of being taken for the next command's.
        OwedCase{"AnswerLaterThanAwaited",
                 {{{kOk}, kWait * 3 / 2}, {{kOk}, kWait * 9 / 4}},
                 1,
                 0,
                 {"Command retry 1 count.\n", kAwaitingOne, kGivenUp, kAwaitingQuiet,
                  "Late answer absorbed: 1 frame(s).\n", kQuietAgain},
                 "",
                 "",
                 5},
        // A refusal among the absorbed frames fails the command it belongs
        // to, and not the next one.
        OwedCase{
            "RefusalLaterThanAwaited",
            {{{kOk}, kWait * 3 / 2}, {{kError}, kWait * 9 / 4}, {{kOk}}},
            0,
            1,
            {"Command retry 1 count.\n", kAwaitingOne, kGivenUp, kAwaitingQuiet, "Canceled.\n"},
            "Command Canceled. (#CMDSY\r\n)",
            "#CMDER",
            3},
        OwedCase{"RefusalEndsTheWait",
                 {{{"#CMDUN\t00\t00\r\n"}}, {{kOk}}},
                 0,
                 1,
                 {"Canceled.\n"},
                 "Command Canceled. (#CMDSY\r\n)",
                 "#CMDUN",
                 2},
        OwedCase{"AnsweredAtOnceOwesNothing", {{{kOk}}, {{kOk}}}, 1, 1, {}, "", "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A first-slot success leaves the status owed: it is awaited, so the value
// the caller reads is the radio's answer to this command.
TEST(OwedAnswers, FirstSlotSuccessAwaitsTheStatus) {
    test::LogCapture log;
    test::ScriptedPeer peer;
    peer.exchange().setWriter([&](const char*, std::size_t count) {
        peer.Inject(kOk);
        peer.Inject("#CFLSD\t04\t00\r\n", kWait * 3 / 2);
        return static_cast<long>(count);
    });
    peer.dispatcher().SetFlashStatus(FrameDispatcher::kNoFlashStatus);
    EXPECT_EQ(peer.exchange().SendCommand("#CFLWR\t000000\t80\t00\r\n", "#CMDOK#CFLSD", 21, kWait),
              1);
    EXPECT_EQ(peer.dispatcher().FlashStatus(), 0x04);
    EXPECT_EQ(log.linesBesidesFrames(),
              (std::vector<std::string>{"Continue by time out.\n", kAwaitingOne}));
    EXPECT_EQ(peer.progress(), (std::vector<int>{21}));
}

// Late answers that race the time-out, against the accounting on the other
// thread: whether the first send's answer beats its wait or not, the command
// succeeds, and the next command, which nobody answers, never does.
TEST(OwedAnswers, LateAnswersRacingTheTimeOutNeverReachTheNextCommand) {
    constexpr auto kTimeOut = 30ms;
    constexpr int kRounds = 25;
    std::mt19937 random(7);
    int raced = 0;
    for (int round = 0; round < kRounds; ++round) {
        test::ScriptedPeer peer;
        std::atomic<int> sends{0};
        const auto first = std::chrono::milliseconds(20 + random() % 21);  // 20..40 ms
        peer.exchange().setWriter([&](const char* data, std::size_t count) {
            if (std::string_view(data, count) == "#CMDSY\r\n") {
                peer.Inject(kOk, ++sends == 1 ? first : 2ms);
            }
            return static_cast<long>(count);
        });
        const int result = peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, kTimeOut);
        if (result != 1) continue;  // a stall sent all three without an answer in time
        ++raced;
        // Every answer to the first command has been taken into account.
        EXPECT_EQ(peer.exchange().SendCommand("#CFLSR\t00\t00\r\n", "#CMDOK", 1, kTimeOut), 0)
            << "round " << round << ", first answer after " << first.count() << " ms, "
            << sends.load() << " sends";
    }
    EXPECT_GT(raced, kRounds / 2);
}

// A radio that keeps sending after an owed answer was given up never lets
// the line go quiet: the command fails as out of step, after a bounded wait,
// and nothing it sent reaches the next command.
TEST(OwedAnswers, ALineThatNeverGoesQuietFailsTheCommand) {
    test::LogCapture log;
    test::ScriptedPeer peer;
    int sends = 0;
    peer.exchange().setWriter([&](const char*, std::size_t count) {
        if (++sends == 2) {
            peer.Inject(kOk);
            // Statuses nobody owes, a third of a wait apart, well past the
            // quiet spans' bound.
            for (int i = 1; i <= 3 * (kQuietSpans + 2); ++i) {
                peer.Inject("#CFLSD\t00\t00\r\n", i * kWait / 3);
            }
        }
        return static_cast<long>(count);
    });
    peer.exchange().answerWatch().Begin();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, kWait), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWait * (kQuietSpans + 4));
    EXPECT_EQ(peer.text(test::Display::Status), "Answers out of step. (#CMDSY)");
    EXPECT_TRUE(log.contains("The line did not go quiet: the answers are out of step.\n"));
    EXPECT_TRUE(peer.exchange().answerWatch().OwedAnswersWereGivenUp());
    EXPECT_TRUE(peer.progress().empty());
}

// After the finish, once answers were given up in the write: an
// acknowledgement or refusal that no command took shows the answers were out
// of step, whether it came with the finish's answer or after it; a stray
// status does not (radios differ in adding one to an acknowledgement).
TEST(OwedAnswers, AnAnswerAfterTheLastCommandShowsTheAnswersOutOfStep) {
    struct Case {
        const char* what;
        std::vector<std::string> withAnswer;  // behind the finish's acknowledgement
        std::string later;                    // half a wait into the check; "" for none
        bool inStep;
        std::string logLine;
    };
    const std::string inStep = "No answer came in " + std::to_string(kWait.count()) +
                               " ms with none outstanding: the answers are in step.\n";
    const std::string outOfStep =
        "An answer came with none outstanding (#CMDOK): the answers were out of step.\n";
    const std::vector<Case> cases = {
        {"nothing more", {}, "", true, inStep},
        {"an acknowledgement with the answer", {kOk}, "", false, outOfStep},
        {"an acknowledgement after it", {}, kOk, false, outOfStep},
        {"a refusal after it",
         {},
         kError,
         false,
         "An answer came with none outstanding (#CMDER): the answers were out of step.\n"},
        {"a status with the answer and after it",
         {"#CFLSD\t00\t00\r\n"},
         "#CFLSD\t00\t00\r\n",
         true,
         inStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        test::ScriptedPeer peer;
        peer.exchange().setWriter([&](const char*, std::size_t count) {
            peer.Inject(kOk);
            for (const auto& frame : c.withAnswer) peer.Inject(frame);
            return static_cast<long>(count);
        });
        ASSERT_EQ(peer.exchange().SendCommand("#CFLMC\t03\t00\r\n", "#CMDOK", 1, kWait), 1);
        peer.WaitIdle();
        if (!c.later.empty()) peer.Inject(c.later, kWait / 2);
        EXPECT_EQ(peer.exchange().ConfirmInStep(kWait), c.inStep);
        EXPECT_TRUE(log.contains(c.logLine)) << log.Dump();
    }
}

}  // namespace
}  // namespace pellion
