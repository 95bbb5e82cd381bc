// The version gate, the flash status read and report, the version request and
// the repair, each against a scripted dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/config_block.h"
#include "log/message_box.h"
#include "procedures/flash_repair.h"
#include "procedures/flash_status.h"
#include "procedures/protect_version.h"
#include "procedures/version_request.h"
#include "scripted_host.h"
#include "support/log_capture.h"
#include "support/scoped_config_block.h"

namespace pellion {
namespace {

// The expected verdicts turn on the first characters. A 1 or 2 followed by a dot gives 0, even for
// "1." alone, while "12.00" gives 2 because its second character is not a dot. The 3.00.0x texts
// give 1 up to 3.00.05, a trailing letter included. Texts too short or of another shape give 2
// instead of failing.
TEST(ProtectVersionCheck, VerdictTable) {
    struct Case {
        std::string version;
        int verdict;
    };
    const std::vector<Case> cases = {
        {"3.00.00", 1}, {"3.00.05", 1},  {"3.00.05b", 1}, {"3.00.06", 2},   {"3.00.1", 2},
        {"3.01.00", 2}, {"03.00.05", 2},  // position 5 is '.'
        {"3.00.0", 2},                    // position 6 is the terminator
        {"1.90", 0},    {"2.00.00", 0},  {"1.", 0},       {"12.00", 2},     {"------", 2},
        {"", 2},        {"1", 2},        {"x3.00.0", 2},  {"2.3.00.05", 0},
    };
    for (const auto& c : cases) {
        // The brackets keep an empty version visible in the failure message.
        EXPECT_EQ(ProtectVersionCheck(c.version), c.verdict) << "version [" << c.version << "]";
    }
}

// The line shows the whole status in hexadecimal, then one text per set bit of the low byte,
// lowest bit first. 0x12 is 0x02 + 0x10, so Erase Error precedes ID Error; 0x140 prints as 140 but
// names only the text for 0x40.
TEST(ReportFlashError, NamesTheBitsInOrder) {
    struct Case {
        std::uint32_t status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0x01, "Flash Error detect : 01.  01*Blank Error\n"},
        {0x12, "Flash Error detect : 12.  02*Erase Error 10*ID Error\n"},
        {0x81, "Flash Error detect : 81.  01*Blank Error 80*BUSY/Idol\n"},
        {0xFF,
         "Flash Error detect : FF.  01*Blank Error 02*Erase Error 04*Program Error 08*Read Error"
         " 10*ID Error 20*Area Error 40*Unknown 80*BUSY/Idol\n"},
        {0x140, "Flash Error detect : 140.  40*Unknown\n"},  // only the low byte has texts
    };
    for (const auto& c : cases) {
        // A new capture for each row lets the comparison demand exactly one line per report.
        test::LogCapture log;
        ReportFlashError(c.status);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << std::hex << c.status;
    }
}

// Both markers must stay clear of real statuses, which are 0 or more here, and of -1, which stands
// for no status yet.
constexpr int kFails = -100;    // the status request itself fails
constexpr int kNoReply = -101;  // it succeeds, but no status frame came

// The rows fit a budget of three in which a busy answer costs one and an error status two. {1,
// 0x12} thus gives up after two requests (1 + 2), while {0x12, 0} still has one left and succeeds.
// An error is followed by a pause even when it uses up the budget; the last busy answer is not,
// and logs only the time-over line. A failed request or a missing status ends the read at once.
TEST(ReadFlashStatus, OutcomeTable) {
    struct Case {
        std::vector<int> statuses;  // one per request
        int requests;
        std::vector<std::string> log;
        int pauses;
        int result;
    };
    const std::string busy = "Flash is Busy and Retry.\n";
    const std::string over = "Flash Busy time over.\n";
    const std::string err12 = "Flash Error detect : 12.  02*Erase Error 10*ID Error\n";
    const std::string err04 = "Flash Error detect : 04.  04*Program Error\n";
    const std::string noStatus = "No flash status came from the radio.\n";
    const std::vector<Case> cases = {
        {{0}, 1, {}, 0, 1},
        {{1, 0}, 2, {busy}, 1, 1},
        {{1, 1, 0}, 3, {busy, busy}, 2, 1},
        {{1, 1, 1}, 3, {busy, busy, over}, 2, 0},
        {{0x12, 0}, 2, {err12}, 1, 1},
        {{0x12, 1}, 2, {err12, over}, 1, 0},
        {{0x12, 0x04}, 2, {err12, err04, over}, 2, 0},
        {{1, 0x12}, 2, {busy, err12, over}, 2, 0},
        {{1, 1, 0x04}, 3, {busy, busy, err04, over}, 3, 0},
        {{kFails}, 1, {}, 0, 0},
        {{1, kFails}, 2, {busy}, 1, 0},
        {{kNoReply}, 1, {noStatus}, 0, 0},
        {{1, kNoReply}, 2, {busy, noStatus}, 1, 0},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        test::ScriptedHost host;
        std::size_t next = 0;
        std::vector<int> statusBeforeRequest;
        host.answer = [&](const test::SentCommand&, test::ScriptedHost& h) {
            // Taken before the script changes the status, so it shows what ReadFlashStatus left
            // there for this request.
            statusBeforeRequest.push_back(h.flashStatus);
            // Past the end of the script the answer is ready, so a surplus request ends the read
            // and shows up as a wrong request count.
            const int s = next < c.statuses.size() ? c.statuses[next++] : 0;
            if (s == kFails) return 0;
            if (s != kNoReply) h.flashStatus = s;
            return 1;
        };
        const int result = ReadFlashStatus(host, 16);
        const std::string label = "statuses " + testing::PrintToString(c.statuses);
        EXPECT_EQ(result, c.result) << label;
        ASSERT_EQ(host.sent.size(), static_cast<std::size_t>(c.requests)) << label;
        for (const auto& s : host.sent) {
            EXPECT_EQ(s.command, "#CFLSR\t00\t00\r\n");
            EXPECT_EQ(s.expected, "#CFLSD#CMDOK");
            EXPECT_EQ(s.progress, 16);
            EXPECT_EQ(s.timeout, 2000ms);
        }
        // The status must be reset to -1 before each request. Otherwise a request that brings no
        // status frame would find the value of the previous one and take it for an answer.
        EXPECT_EQ(statusBeforeRequest, std::vector<int>(c.requests, -1)) << label;
        // Only a reply without a status changes the status line here.
        const bool noReply =
            std::find(c.statuses.begin(), c.statuses.end(), kNoReply) != c.statuses.end();
        EXPECT_EQ(host.statusText, noReply ? "No flash status came from the radio." : "") << label;
        EXPECT_EQ(log.lines(), c.log) << label;
        // The host writes the duration into the event, so a pause of any other length is not
        // counted and fails the row.
        EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "pause 1000"), c.pauses)
            << label;
    }
}

// The second and third mode characters select the unit: XX skips step 1, A7 goes into the #CFLSL
// command. A failed unit request keeps the version request from being sent, yet the closing log
// line and the report still follow.
TEST(ThreadVersionReq, UnitRequestOnlyWhenAUnitIsConfigured) {
    struct Case {
        const char* modeFlags;
        int failAt;  // command index that fails, -1 none
        std::vector<std::string> commands;
        std::vector<std::string> log;
        int report;
        // The host records a position only for a successful command, so a failed first command
        // leaves this empty.
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {"1XX00000",
         -1,
         {"#CVRRQ\t00\r\n"},
         {"ThreadVersionReq Start\n", "ThreadVersionReq Step1:AIS Unit Request Skip.\n",
          "ThreadVersionReq Step2:Version Request.\n", "ThreadVersionReq Finished.\n"},
         1,
         {70}},
        {"1A700000",
         -1,
         {"#CFLSL\tA7\t00\r\n", "#CVRRQ\t00\r\n"},
         {"ThreadVersionReq Start\n", "ThreadVersionReq Step1:AIS Unit A7 Request.\n",
          "ThreadVersionReq Step2:Version Request.\n", "ThreadVersionReq Finished.\n"},
         1,
         {30, 70}},
        {"1A700000",
         0,
         {"#CFLSL\tA7\t00\r\n"},
         {"ThreadVersionReq Start\n", "ThreadVersionReq Step1:AIS Unit A7 Request.\n",
          "ThreadVersionReq Finished.\n"},
         0,
         {}},
        {"1XX00000",
         0,
         {"#CVRRQ\t00\r\n"},
         {"ThreadVersionReq Start\n", "ThreadVersionReq Step1:AIS Unit Request Skip.\n",
          "ThreadVersionReq Step2:Version Request.\n", "ThreadVersionReq Finished.\n"},
         0,
         {}},
    };
    for (const auto& c : cases) {
        test::ScopedConfigBlock block;
        test::LogCapture log;
        // Copies exactly eight characters without a terminator, so every modeFlags text needs at
        // least eight.
        std::copy_n(c.modeFlags, 8, ConfigBlock.ModeFlags);
        test::ScriptedHost host;
        host.answer = [&](const test::SentCommand&, test::ScriptedHost& h) {
            // The host stores a command before asking for its answer, so the current index is size
            // - 1: 0 for the first command. A failAt of -1 matches none.
            return static_cast<int>(h.sent.size()) - 1 == c.failAt ? 0 : 1;
        };
        ThreadVersionReq(host);
        EXPECT_EQ(host.commands(), c.commands) << c.modeFlags;
        EXPECT_EQ(log.lines(), c.log) << c.modeFlags;
        EXPECT_EQ(host.reports, (std::vector<std::pair<int, TaskKind>>{{c.report, TASK_VERSION}}))
            << c.modeFlags;
        EXPECT_EQ(host.positions, c.positions) << c.modeFlags;
        for (const auto& s : host.sent) EXPECT_EQ(s.timeout, 5000ms);
        // In the row where the unit request fails, #CFLSL is the last command and these tags do
        // not apply.
        if (c.commands.back() == "#CVRRQ\t00\r\n") {
            EXPECT_EQ(host.sent.back().expected, "#CMDOK#CVRDQ#CMDOK");
        }
    }
}

// Runs the repair once acknowledged and once not. The command's result decides the text and icon
// of the single box and is passed on unchanged in the report; the log is the same both ways.
TEST(ThreadRepairReq, TellsTheUserAndReports) {
    for (const int acknowledged : {1, 0}) {
        test::LogCapture log;
        std::vector<std::pair<std::string, BoxIcon>> boxes;
        SetMessageBoxHandler([&](const std::string& text, BoxIcon icon, const std::string&) {
            boxes.emplace_back(text, icon);
        });
        test::ScriptedHost host;
        host.answer = [&](const test::SentCommand&, test::ScriptedHost&) { return acknowledged; };
        ThreadRepairReq(host);
        // The handler refers to boxes, which ends with this pass of the loop, so it is removed
        // first. Doing so before the ASSERT below also covers an early return.
        SetMessageBoxHandler({});
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].command, "#CFLMC\t03\t00\r\n");
        EXPECT_EQ(host.sent[0].expected, "#CMDOK");
        EXPECT_EQ(host.sent[0].progress, 100);
        const auto expectedBox =
            acknowledged ? std::pair<std::string, BoxIcon>{"Flash repair complete and reboot now.",
                                                           BoxIcon::Information}
                         : std::pair<std::string, BoxIcon>{"Flash repair faild.", BoxIcon::None};
        EXPECT_EQ(boxes, (std::vector<std::pair<std::string, BoxIcon>>{expectedBox}));
        EXPECT_EQ(host.reports,
                  (std::vector<std::pair<int, TaskKind>>{{acknowledged, TASK_REPAIR}}));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"ThreadRepairReq Start\n",
                                                         "ThreadRepairReq Finished.\n"}));
    }
}

}  // namespace
}  // namespace pellion
