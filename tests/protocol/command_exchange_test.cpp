// SendCommand against a scripted peer: what goes on the wire, how the
// responses end the wait, the retries and the texts the user sees.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/command_exchange.h"
#include "scripted_peer.h"
#include "support/log_capture.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::Answer;

// kAwaitingQuiet and kQuietAgain spell this value out as 150 ms, so a change here must be made
// there too.
constexpr auto kShort = 150ms;  // per wait, where the test must time out

const std::string kOk = "#CMDOK\r\n";
// After owed answers were given up: the line must be quiet for one wait.
const std::string kAwaitingQuiet =
    "Awaiting 150 ms in which nothing arrives: late answers would be out of step.\n";
const std::string kQuietAgain = "Nothing arrived for 150 ms: the answers are in step again.\n";
// The last field is the same kind of check value that closes a sent command; see
// kVersionRequestOut.
const std::string kVersion = "#CVRDQ\t3.00.05\t47\r\n";
const std::string kModel = "#CMDND\tPX417R-AIS\t00\r\n";

// One row of the table: a call to SendCommand, the scripted answers and everything that must be
// observable afterwards. The rows fill the fields by position, so a new field belongs at the end
// with a default, as boxes has, or every row must change.
struct ExchangeCase {
    std::string name;
    std::string command;
    std::string expected;
    // An empty list leaves every send unanswered.
    std::vector<Answer> answers;  // per send
    int progress;
    int result;
    // Resends count as writes of their own. A frame refused for its format never gets here, so its
    // row is empty.
    std::vector<std::string> wire;  // every write, in order
    std::vector<std::string> log;   // lines other than TX/RX
    std::string status;             // IDC_STATUS afterwards
    // Shows the command as the caller passed it, with 00 in place of the check value. An error or
    // unknown-command response replaces the text.
    std::string message;            // IDC_MESSAGE afterwards (LogLevel '1')
    // Filled only when the command succeeds with a progress above zero; the rows with 0 and -1
    // succeed and still set nothing.
    std::vector<int> progressSet;
    std::size_t boxes = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExchangeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries only the parameter type. Both TEST_P bodies below use this fixture, so the single
// instantiation runs every row twice, once per way of delivering the answers.
class SendCommandTable : public testing::TestWithParam<ExchangeCase> {};

// Both delivery modes share this body, so they are held to identical results, texts and log lines.
void RunExchangeCase(const ExchangeCase& c, test::Delivery delivery) {
    test::LogCapture log;
    test::ScriptedPeer peer(c.answers, delivery);
    const int result =
        peer.exchange().SendCommand(c.command.c_str(), c.expected.c_str(), c.progress, kShort);
    // SendCommand can return while scripted frames are still on their way, as in the late-answer
    // row. Comparing the texts and the log earlier would race with them.
    peer.WaitIdle();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(peer.writes(), c.wire);
    EXPECT_EQ(log.linesBesidesFrames(), c.log);
    EXPECT_EQ(peer.text(test::Display::Status), c.status);
    EXPECT_EQ(peer.text(test::Display::Message), c.message);
    EXPECT_EQ(peer.progress(), c.progressSet);
    EXPECT_EQ(peer.boxes().size(), c.boxes);
    // The malformed row raises one box per attempt, three in all; the text is compared for the
    // first.
    if (c.boxes > 0) {
        EXPECT_EQ(peer.boxes()[0], "Send Data Format Error");
    }
}

TEST_P(SendCommandTable, Exchange) {
    RunExchangeCase(GetParam(), test::Delivery::UiThread);
}

// The program's way: the receive thread matches each answer itself. Every
// case ends as it does when the user-interface thread dispatches the frames.
TEST_P(SendCommandTable, ExchangeWithAnswersMatchedOnTheReceiveThread) {
    RunExchangeCase(GetParam(), test::Delivery::ReceiveThread);
}

const std::string kVersionRequest = "#CVRRQ\t00\r\n";
// The two digits before the line end replace the 00 of the request with the exclusive-or of all
// characters before them, TAB included, in hexadecimal. For "#CVRRQ" this gives 67, and the TAB
// (09) makes it 6E.
const std::string kVersionRequestOut = "#CVRRQ\t6E\r\n";
// Only the last field is replaced. The first 00 is an argument, and as two equal characters it
// cancels out of the check value.
const std::string kStatusRequestOut = "#CFLSR\t00\t6B\r\n";
// The count is logged after each wait that runs out, the last included, so three sends give three
// retry lines and not two. "Time out." then ends the command.
const std::vector<std::string> kThreeRetries = {"Command retry 1 count.\n",
                                                "Command retry 2 count.\n",
                                                "Command retry 3 count.\n", "Time out.\n"};

std::vector<std::string> Times(int n, const std::string& s) {
    return std::vector<std::string>(n, s);
}

// Expected texts are cut into tags of six characters: "#CMDOK#CVRDQ#CMDOK" is three slots, and the
// seventh character of "#CMDOK#" names nothing. Each matching frame empties one slot, in any
// order. All slots empty is success at once; an error or unknown-command response cancels without
// a resend. On a time-out the first slot decides: empty means success, still full means a resend,
// up to three sends. The lambda turns each row's name into the test name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendCommandTable,
    testing::Values(ExchangeCase{"AllResponsesInOrder",
                                 kVersionRequest,
                                 "#CMDOK#CVRDQ#CMDOK",
                                 {{{kOk, kVersion, kOk}}},
                                 70,
                                 1,
                                 {kVersionRequestOut},
                                 {},
                                 "",
                                 "Send [#CVRRQ\t00\r\n]",
                                 {70}},
                    ExchangeCase{"OrderDoesNotMatter",
                                 "#CMDNR\tKALVESTRA\t00\r\n",
                                 "#CMDND#CMDOK",
                                 {{{kOk, kModel}}},
                                 4,
                                 1,
                                 {"#CMDNR\tKALVESTRA\t34\r\n"},
                                 {"Model Name [PX417R-AIS] Set.\n"},
                                 "",
                                 "Send [#CMDNR\tKALVESTRA\t00\r\n]",
                                 {4}},
                    // one OK and the version do not complete "#CMDOK#CVRDQ#CMDOK"; the
                    // first slot is empty, so the time-out counts as success (once
                    // the answer still owed has been awaited for one time-out)
                    ExchangeCase{"FirstSlotRuleOnTimeOut",
                                 kVersionRequest,
                                 "#CMDOK#CVRDQ#CMDOK",
                                 {{{kOk, kVersion}}},
                                 70,
                                 1,
                                 {kVersionRequestOut},
                                 {"Continue by time out.\n",
                                  "Awaiting the answers owed to 1 earlier send(s).\n",
                                  "Answers still owed to 1 earlier send(s): no longer awaited.\n",
                                  kAwaitingQuiet, kQuietAgain},
                                 "",
                                 "Send [#CVRRQ\t00\r\n]",
                                 {70}},
                    // only the version came: every tag is expected again on each resend
                    ExchangeCase{"FirstTagMissingRetriesToTimeOut",
                                 kVersionRequest,
                                 "#CMDOK#CVRDQ#CMDOK",
                                 {{{kVersion}}, {{kVersion}}, {{kVersion}}},
                                 70,
                                 0,
                                 Times(3, kVersionRequestOut),
                                 kThreeRetries,
                                 "Response time out. (#CVRRQ)",
                                 "Send [#CVRRQ\t00\r\n]",
                                 {}},
                    ExchangeCase{"NoAnswerThreeSends",
                                 "#CFLSR\t00\t00\r\n",
                                 "#CFLSD#CMDOK",
                                 {},
                                 16,
                                 0,
                                 Times(3, kStatusRequestOut),
                                 kThreeRetries,
                                 "Response time out. (#CFLSR)",
                                 "Send [#CFLSR\t00\t00\r\n]",
                                 {}},
                    ExchangeCase{"CancelByError",
                                 kVersionRequest,
                                 "#CMDOK#CVRDQ#CMDOK",
                                 {{{"#CMDER\r\n"}}},
                                 70,
                                 0,
                                 {kVersionRequestOut},
                                 {"Canceled.\n"},
                                 "Command Canceled. (#CVRRQ\t00\r\n)",
                                 "ERROR Response Received.",
                                 {}},
                    ExchangeCase{"CancelByUnknownCommand",
                                 "#CFLSR\t00\t00\r\n",
                                 "#CFLSD#CMDOK",
                                 {{{"#CMDUN\t00\t00\r\n"}}},
                                 16,
                                 0,
                                 {kStatusRequestOut},
                                 {"Canceled.\n"},
                                 "Command Canceled. (#CFLSR\t00\t00\r\n)",
                                 "Unknown Command Response Received.",
                                 {}},
                    // both events set when the wait begins: DoneEvent wins
                    ExchangeCase{"DoneBeatsCancel",
                                 "#CMDSY\r\n",
                                 "#CMDOK",
                                 {{{"#CMDER\r\n", kOk}, 0ms, true}},
                                 10,
                                 1,
                                 {"#CMDSY\r\n"},
                                 {},
                                 "",
                                 "ERROR Response Received.",
                                 {10}},
                    ExchangeCase{"EmptyExpectedTextEndsAtFirstTimeOut",
                                 "#CMDSY\r\n",
                                 "",
                                 {{{kOk}}},
                                 5,
                                 1,
                                 {"#CMDSY\r\n"},
                                 {"Continue by time out.\n"},
                                 "",
                                 "Send [#CMDSY\r\n]",
                                 {5}},
                    ExchangeCase{"SevenCharactersNameOneTag",
                                 "#CMDSY\r\n",
                                 "#CMDOK#",
                                 {{{kOk}}},
                                 0,
                                 1,
                                 {"#CMDSY\r\n"},
                                 {},
                                 "",
                                 "Send [#CMDSY\r\n]",
                                 {}},
                    // 10 characters or fewer go out unchanged, without the TAB test
                    ExchangeCase{"ShortFrameUnchanged",
                                 "#CMDOKXY\r\n",
                                 "#CMDOK",
                                 {{{kOk}}},
                                 -1,
                                 1,
                                 {"#CMDOKXY\r\n"},
                                 {},
                                 "",
                                 "Send [#CMDOKXY\r\n]",
                                 {}},
                    ExchangeCase{"MalformedFrameNeverWritten",
                                 "#CVRRQ 00\t00\r\n",
                                 "#CMDOK",
                                 {},
                                 1,
                                 0,
                                 {},
                                 kThreeRetries,
                                 "Response time out. (#CVRRQ)",
                                 "Send [#CVRRQ 00\t00\r\n]",
                                 {},
                                 3},
                    // the answer to the first send comes after its wait; the resend's wait
                    // finds DoneEvent still set and succeeds although nobody answers it;
                    // the resend's own answer is awaited for one time-out, in vain
                    ExchangeCase{"LateAnswerEndsTheNextWait",
                                 "#CMDSY\r\n",
                                 "#CMDOK",
                                 {{{kOk}, kShort + 100ms}, {{}, 0ms, false, true}},
                                 2,
                                 1,
                                 Times(2, "#CMDSY\r\n"),
                                 {"Command retry 1 count.\n",
                                  "Awaiting the answers owed to 1 earlier send(s).\n",
                                  "Answers still owed to 1 earlier send(s): no longer awaited.\n",
                                  kAwaitingQuiet, kQuietAgain},
                                 "",
                                 "Send [#CMDSY\r\n]",
                                 {2}}),
    [](const auto& info) { return info.param.name; });

// The table rows expect "Send [...]" in the message line at level '1'. At '2' the same exchange
// must succeed and leave that line empty.
TEST(SendCommand, LogLevelOtherThanOneLeavesTheMessageLineAlone) {
    test::LogCapture log;
    SetLogLevel('2');
    test::ScriptedPeer peer({{{kOk}}});
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 2, kShort), 1);
    EXPECT_EQ(peer.text(test::Display::Message), "");
}

// Too many tags or too long a command is a mistake of the caller, not of the line. With NDEBUG the
// call returns 0 and writes nothing; without it an assertion ends the process.
TEST(SendCommand, ProgrammingErrorsAreRefusedWithoutSending) {
    test::ScriptedPeer peer;
    // 36 characters make six tags of six characters each.
    const std::string sixTags(36, '#');
    const std::string longCommand = "#CFLWR\t" + std::string(480, 'A') + "\t00\r\n";
    // The text is 7 + 480 + 5 = 492 characters. Should the limit ever be raised past that, this
    // stops the test before it checks a command that is no longer too long.
    ASSERT_GT(longCommand.size(), kMaxCommandLength);
#ifdef NDEBUG
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", sixTags.c_str(), 1, kShort), 0);
    EXPECT_EQ(peer.exchange().SendCommand(longCommand.c_str(), "#CMDOK", 1, kShort), 0);
    EXPECT_TRUE(peer.writes().empty());
#else
    // The death test runs the call in a child process, so the abort does not take the test program
    // with it.
    EXPECT_DEATH(peer.exchange().SendCommand("#CMDSY\r\n", sixTags.c_str(), 1, kShort), "");
#endif
}

// Close comes from another thread while the command waits. It must end that wait with 0 and make
// the next call fail without sending.
TEST(SendCommand, CloseEndsAWaitAndRefusesLaterCalls) {
    test::ScriptedPeer peer;
    std::thread closer([&] {
        // Gives the main thread time to send and enter its wait, so that Close meets a command in
        // progress.
        std::this_thread::sleep_for(50ms);
        peer.exchange().Close();
    });
    const auto start = std::chrono::steady_clock::now();
    // An EXPECT and not an ASSERT: returning from here with closer not yet joined would end the
    // program in the destructor of std::thread.
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 60s), 0);
    closer.join();
    // The time-out is 60 s, so finishing within 30 s shows that Close ended the wait and not the
    // clock. The wide margin keeps a loaded machine from failing the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 60s), 0);
    // The one write is from the first call: no resend followed Close, and the second call sent
    // nothing.
    EXPECT_EQ(peer.writes().size(), 1u);
}

TEST(SendCommand, ErrorBetweenCallsDoesNotCancelTheNextCall) {
    test::ScriptedPeer peer({{{kOk}}});
    // The error arrives while no command is waiting, so there is nothing it could cancel.
    peer.dispatcher().OnRxFrame("#CMDER\r\n");
    // Confirms that the event really is set beforehand; without that the success below would prove
    // nothing.
    EXPECT_TRUE(peer.exchange().events().IsSet(ManualResetEvents::kCancelEvent));
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, kShort), 1);
}

// On a slow line the command is still crossing when the write returns; the
// answer time-out starts only once it can have crossed.
TEST(SendCommand, AnswerTimeOutStartsOnceTheCommandHasCrossedTheLine) {
    struct Case {
        const char* what;
        std::vector<test::Answer> script;
        int result;
        std::size_t sends;
        // Only a lower bound is checked, since a slow machine can lengthen a wait but not shorten
        // it. For three unanswered sends it is 3 * (400 + 150) = 1650 ms.
        std::chrono::milliseconds atLeast;
    };
    // The line takes 400 ms per write; the time-out is 150 ms.
    const std::vector<Case> cases = {
        {"answer after 500 ms comes within the first wait", {{{kOk}, 500ms}}, 1, 1, 500ms},
        {"no answer: three waits, each after the line", {}, 0, 3, 3 * (400ms + 150ms)},
    };
    for (const auto& c : cases) {
        test::ScriptedPeer peer(c.script);
        // With 400 ms on the line and 150 ms of time-out, the first wait lasts until 550 ms, so
        // the answer at 500 ms still falls within it. Counted from the write alone, the wait would
        // end at 150 ms and cause a resend.
        peer.setLineTimePerWrite(400ms);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 150ms), c.result)
            << c.what;
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast) << c.what;
        // Tells an answer taken in the first wait from one that arrived only after a resend.
        EXPECT_EQ(peer.writes().size(), c.sends) << c.what;
    }
}

// A line that is gone ends the wait at once, without resends, and fails every
// later call without sending until it is back. The status line is left to
// whoever reports the loss.
TEST(SendCommand, LostLineEndsTheWaitAndLaterCallsUntilRestored) {
    test::LogCapture log;
    // The script goes by sends, not by calls. The first send stays unanswered; the call refused
    // while the line is lost uses no entry, so the OK is left for the command after LineRestored.
    test::ScriptedPeer peer({{}, {{kOk}}});
    std::thread loser([&] {
        std::this_thread::sleep_for(50ms);
        peer.exchange().LineLost();
    });
    const auto start = std::chrono::steady_clock::now();
    // As with Close, a 60 s time-out against a loss after some 50 ms shows that the loss itself
    // ends the wait.
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 60s), 0);
    loser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // The loss is remembered: this call returns 0 without a write, although nothing new was
    // reported in between.
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, 60s), 0);
    EXPECT_EQ(peer.writes().size(), 1u);
    EXPECT_EQ(log.Count("Command retry"), 0) << log.Dump();
    // Two different lines: one for the command that was waiting when the port went, one for the
    // command that was never sent. Each must appear once.
    EXPECT_EQ(log.Count("Port lost: command ended."), 1) << log.Dump();
    EXPECT_EQ(log.Count("Port lost: command not sent."), 1) << log.Dump();
    // A time-out would have left "Response time out." here.
    EXPECT_EQ(peer.text(test::Display::Status), "");

    // Unlike Close, a lost line can be undone. The same exchange object sends again, and the
    // second write is the first one since the loss.
    peer.exchange().LineRestored();
    EXPECT_EQ(peer.exchange().SendCommand("#CMDSY\r\n", "#CMDOK", 1, kShort), 1);
    EXPECT_EQ(peer.writes().size(), 2u);
}

}  // namespace
}  // namespace pellion
