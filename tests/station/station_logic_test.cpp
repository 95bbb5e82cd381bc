// The station's pure parts: the events a child sends, how a radio's row takes
// them in and judges a try, which ports are updated, the report and the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dialog/window_instructions.h"
#include "procedures/write_procedure.h"
#include "station/radio_choice.h"
#include "station/radio_row.h"
#include "station/station_event.h"
#include "station/station_report.h"
#include "station/station_text.h"

namespace pellion {
namespace {

TEST(StationEvent, ALineIsAnEventOnlyWithItsKindAndExactlyItsFields) {
    struct Case {
        std::string line;
        std::optional<StationEvent> event;
    };
    // The tab decides whether a field is there: "status\t" carries one empty field and is an
    // event, while "phase" without a tab has none and is refused. The last row's text alone has
    // kMaxEventLine characters, so with its kind and tab the line is seven over.
    const std::vector<Case> cases = {
        {"image\t1A2B3C4D", StationEvent{EventKind::Image, {"1A2B3C4D"}}},
        {"phase\twriting", StationEvent{EventKind::Phase, {"writing"}}},
        {"progress\t42\t11520\t5", StationEvent{EventKind::Progress, {"42", "11520", "5"}}},
        {"resend\t#CFLWR\t2\t3", StationEvent{EventKind::Resend, {"#CFLWR", "2", "3"}}},
        {"box\terror\tNo port.", StationEvent{EventKind::Box, {"error", "No port."}}},
        {"status\t", StationEvent{EventKind::Status, {""}}},
        {"progress\t42\t11520", std::nullopt},   // a field short
        {"box\terror\tone\ttwo", std::nullopt},  // a field over
        {"phase", std::nullopt},
        {"", std::nullopt},
        {"Phase\twriting", std::nullopt},  // kinds are lower case
        {"reboot\tnow", std::nullopt},
        {"status\t" + std::string(kMaxEventLine, 'x'), std::nullopt},
    };
    // The message shows 40 characters at most, so the overlong line does not flood the output.
    for (const Case& c : cases) EXPECT_EQ(DecodeEvent(c.line), c.event) << c.line.substr(0, 40);
}

TEST(StationEvent, TextsCrossAsOneLineThatFits) {
    // Each run of blanks, tabs and line ends inside a text becomes one space, and those at its
    // ends go. Otherwise a tab in the text would count as a field separator and a line end would
    // cut the event in two.
    const std::string encoded =
        EncodeEvent(EventKind::Box, {"error", " Connection Error.\r\n\tCheck it, \n and retry. "});
    EXPECT_EQ(encoded, "box\terror\tConnection Error. Check it, and retry.\n");
    // EncodeEvent ends the line with '\n', but DecodeEvent takes it without, so the last character
    // is dropped first.
    EXPECT_EQ(DecodeEvent(encoded.substr(0, encoded.size() - 1))->fields[1],
              "Connection Error. Check it, and retry.");

    // However long the texts, the line stays an event.
    const std::string huge(10000, 'A');
    const std::string line = EncodeEvent(EventKind::Resend, {huge, huge, huge});
    // The one extra character is the line end, which does not count towards the limit.
    ASSERT_LE(line.size(), kMaxEventLine + 1);
    // Resend needs its three fields, so shortening must keep the separators and not just chop the
    // end off the line.
    EXPECT_TRUE(DecodeEvent(line.substr(0, line.size() - 1)));
}

// A row fed with lines as a child sends them, then the child's end.
struct TryCase {
    const char* name;
    std::vector<std::string> lines;
    // The first member says whether a signal ended the child, and the second is then the signal's
    // number, otherwise the exit code: {true, 11} is signal 11, {false, 3} is exit code 3.
    ChildEnd end;
    // Whether the station was already being stopped when the child ended.
    bool stopping;
    // How many retries are allowed after the first try: with 1 a retry can follow the single try
    // made here, with 0 it cannot.
    int retries;
    Outcome outcome;
    // Worded as on a system that names its signals; AsThisSystemSaysIt adapts it before the
    // comparison.
    std::string result;
    bool mustRewrite;
    bool retryDue;
};

// These strings are used to build kTryCases, so they must stay above it: within one file, such
// objects are initialised in the order they are defined.
const std::string kCanceledChunk = "Command Canceled. (#CFLWR 000100 80 64F7 00 )";
const std::string kLatest = "This radio has the latest basic program installed. No need to update.";

// A radio must be rewritten when its try failed with the update-failed note or ended during the
// writing phase. The erase phase alone is not enough, as FailedBeforeTheErase shows. A retry is
// due only if the radio must be rewritten, retries are left and the station is not stopping: the
// version gate's refusal gets none although 3 are allowed, and KilledWhileWriting gets none
// although its flash is half written.
const std::vector<TryCase> kTryCases = {
    {"Completes",
     {"phase\tversion", "phase\terase", "phase\twriting", "phase\tfinishing"},
     {false, 0},
     false,
     1,
     Outcome::Completed,
     kCompletedText,
     false,
     false},
    {"ChunkRefusedAfterTheErase",
     {"phase\terase", "phase\twriting", "status\t" + kCanceledChunk,
      std::string("note\t") + kUpdateFailedNote},
     {false, 1},
     false,
     1,
     Outcome::Failed,
     kCanceledChunk,
     true,
     true},
    {"NoTriesLeft",
     {"phase\twriting", "status\t" + kCanceledChunk, std::string("note\t") + kUpdateFailedNote},
     {false, 1},
     false,
     0,
     Outcome::Failed,
     kCanceledChunk,
     true,
     false},
    {"StoppedByTheVersionGate",
     {"phase\tversion", "box\terror\t" + kLatest},
     {false, 1},
     false,
     3,
     Outcome::Failed,
     kLatest,
     false,
     false},
    {"FailedBeforeTheErase",
     {"phase\terase", "status\tResponse time out. (#CMDSY)"},
     {false, 1},
     false,
     3,
     Outcome::Failed,
     "Response time out. (#CMDSY)",
     false,
     false},
    {"CrashWhileWriting",
     {"phase\twriting"},
     {true, 11},
     false,
     1,
     Outcome::Failed,
     "the updater ended by signal 11 (Segmentation fault)",
     true,
     true},
    {"CrashBeforeStart",
     {"phase\tversion"},
     {true, 6},
     false,
     1,
     Outcome::Failed,
     "the updater ended by signal 6 (Aborted)",
     false,
     false},
    {"KilledWhileWriting",
     {"phase\twriting"},
     {true, 9, true},
     true,
     1,
     Outcome::Interrupted,
     kInterruptedText,
     true,
     false},
    {"StoppedBeforeStart",
     {"phase\tversion", "status\tSearching..."},
     {false, 1},
     true,
     1,
     Outcome::Interrupted,
     kInterruptedText,
     false,
     false},
    {"StoppedBeforeItsOwnStopWasReady",
     {},
     {true, 2},
     true,
     1,
     Outcome::Interrupted,
     kInterruptedText,
     false,
     false},
    {"FailedForItsOwnReasonWhileStopping",
     {"phase\tversion", "box\terror\t" + kLatest},
     {false, 1},
     true,
     1,
     Outcome::Failed,
     kLatest,
     false,
     false},
    {"WriteFinishesWhileStopping",
     {"phase\twriting", "phase\tfinishing"},
     {false, 0},
     true,
     1,
     Outcome::Completed,
     kCompletedText,
     false,
     false},
    {"SilentFailure",
     {"phase\tversion"},
     {false, 3},
     false,
     1,
     Outcome::Failed,
     "the updater ended with exit code 3",
     false,
     false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TryCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TryCase& c, std::ostream* os) {
    *os << c.name;
}

// The result a case expects, as this system words it: Windows has no names
// for signals (no process ends by one there), so the name in brackets goes.
std::string AsThisSystemSaysIt(const std::string& result) {
#ifdef _WIN32
    // Asking rfind to look at position 0 alone makes it a test for the prefix. "the updater ended
    // by signal 11 (Segmentation fault)" loses its bracket, while "Response time out. (#CMDSY)"
    // lacks the prefix and keeps its own.
    if (result.rfind("the updater ended by signal ", 0) == 0)
        return result.substr(0, result.find(" ("));
#endif
    return result;
}

class RadioTry : public ::testing::TestWithParam<TryCase> {};

// EndTry weighs what the child said against how it ended. Exit code 0 is a completed try even
// while stopping. During a stop, an error box still makes the try a failure with the box's text,
// but a mere status such as "Searching..." leaves it interrupted. With no stop and no text from
// the child, the result is made from the signal or exit code.
TEST_P(RadioTry, EndsAsItsUpdaterSaid) {
    const TryCase& c = GetParam();
    RadioRow row;
    row.BeginTry(std::chrono::system_clock::now());
    for (const std::string& line : c.lines) {
        const auto event = DecodeEvent(line);
        // This has to stop the test, because the next line dereferences the event.
        ASSERT_TRUE(event) << line;
        ASSERT_TRUE(row.Apply(*event)) << line;
    }
    const TryEnd end = row.EndTry(c.end, c.stopping);
    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(end.result, AsThisSystemSaysIt(c.result));
    // Read only after EndTry: a crash sends no note, so the need to rewrite is known only once the
    // child's end has been judged.
    EXPECT_EQ(row.mustRewrite, c.mustRewrite);
    EXPECT_EQ(row.RetryDue(end, c.retries), c.retryDue);
}

// GoogleTest allows only letters, digits and underscores in these names and wants each to be
// unique, which is why the cases are named in one word.
INSTANTIATE_TEST_SUITE_P(Station, RadioTry, ::testing::ValuesIn(kTryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadioRow, ANewTryForgetsTheLastOneButNotTheVersionBefore) {
    RadioRow row;
    const auto first = std::chrono::system_clock::now();
    row.BeginTry(first);
    // "------" must not count as a version: if it were kept as the first one seen, versionBefore
    // would not be 3.00.03 at the end.
    for (const char* line : {"version\t------", "version\t3.00.03", "phase\twriting",
                             "progress\t40\t4700\t3", "box\tnone\tCom port open error."})
        ASSERT_TRUE(row.Apply(*DecodeEvent(line))) << line;
    // BeginTry counts the try and clears what belonged to the last one: phase, percentage, error
    // box and time left. The start stays that of the first try, so the time shown for a radio
    // covers all its tries.
    row.BeginTry(first + std::chrono::seconds(9));
    ASSERT_TRUE(row.Apply(*DecodeEvent("version\t1.2.3")));
    EXPECT_EQ(row.versionBefore, "3.00.03");
    EXPECT_EQ(row.tries, 2);
    EXPECT_EQ(row.started, first);
    EXPECT_EQ(row.phase, Phase::Waiting);
    EXPECT_EQ(row.percent, 0);
    EXPECT_TRUE(row.errorBox.empty());
    EXPECT_FALSE(row.timeLeft);
}

// The first try erased the flash and failed; the retry failed before its own
// erase (the adapter was gone). The flash is still erased: the summary and the
// report say the radio must be written again, until a try completes.
TEST(RadioRow, AFlashAnEarlierTryErasedMustStillBeWrittenAgain) {
    const auto start = std::chrono::system_clock::now();
    RadioRow row;
    row.port = 201;
    row.BeginTry(start);
    for (const std::string& line :
         {std::string("phase\twriting"), std::string("note\t") + kUpdateFailedNote})
        ASSERT_TRUE(row.Apply(*DecodeEvent(line))) << line;
    const TryEnd first = row.EndTry({false, 1, false}, false);
    ASSERT_TRUE(row.RetryDue(first, 2));

    row.BeginTry(start + std::chrono::seconds(5));
    ASSERT_TRUE(row.Apply(*DecodeEvent("box\terror\tCOM201 is not in the port list.")));
    const TryEnd second = row.EndTry({false, 1, false}, false);
    // One retry of the two allowed has been used, so it is not the count that refuses. RetryDue
    // judges the try that has just ended, while mustBeWrittenAgain also remembers the earlier
    // ones.
    EXPECT_FALSE(row.RetryDue(second, 2));  // this try stopped before its erase
    // Finish is called on a copy, because the row itself goes on to a third try below.
    RadioRow failed = row;
    failed.Finish(second, start + std::chrono::seconds(6));
    EXPECT_TRUE(failed.mustBeWrittenAgain());
    EXPECT_NE(SummaryText({failed}, 79).find("Must be written again before use: COM201."),
              std::string::npos)
        << SummaryText({failed}, 79);
    const std::string json = StationReportJson(
        StationRun{"pellion 1.0.0", start, std::nullopt, 2, std::nullopt}, {failed});
    EXPECT_NE(json.find("\"must_rewrite\": true"), std::string::npos) << json;

    // A later try that completes leaves nothing owed.
    row.BeginTry(start + std::chrono::seconds(7));
    // The outcome is handed to Finish directly, without EndTry; a completed one is enough to clear
    // what the first try left owed.
    row.Finish({Outcome::Completed, kCompletedText}, start + std::chrono::seconds(20));
    EXPECT_FALSE(row.mustBeWrittenAgain());
}

TEST(RadioRow, MalformedProgressChangesNothing) {
    RadioRow row;
    // "-" is a valid time left and means that it is not known yet, so the line is accepted and
    // timeLeft stays empty.
    ASSERT_TRUE(row.Apply(*DecodeEvent("progress\t40\t4700\t-")));
    // Each line has a known kind and the right number of fields, so DecodeEvent takes it and the
    // refusal has to come from Apply.
    for (const char* line : {"progress\t101\t1\t1", "progress\t-5\t1\t1", "progress\t4x\t1\t1",
                             "progress\t50\tfast\t1", "progress\t50\t1\tsoon", "phase\tdone"})
        EXPECT_FALSE(row.Apply(*DecodeEvent(line))) << line;
    // "progress\t50\tfast\t1" has a good percentage and a bad speed, yet 40 stays: the fields must
    // all be checked before one is stored.
    EXPECT_EQ(row.percent, 40);
    EXPECT_EQ(row.bytesPerSecond, 4700);
    EXPECT_FALSE(row.timeLeft);
}

TEST(RadioChoice, UsbModeTakesEveryNameWithThePatternAndNamedPortsWin) {
    const std::vector<StationRadio> listed = {
        {1, "Serial Port [/dev/ttyS0] (COM1)"},
        {33, "TRB-42K USB Serial [/dev/ttyUSB0] (COM33)"},
        {200, "TRB-42K Simulated Radio (COM200)"},
        {201, "trb-42k bench adapter (COM201)"},
    };
    struct Case {
        bool usbMode;
        std::string pattern;
        std::vector<int> named;
        std::vector<int> ports;  // chosen, in order
        std::string error;       // a part of the reason when nothing is chosen
    };
    // The pattern is matched by case, so "TRB-42K" passes over the "trb-42k" adapter on 201. Named
    // ports need not match it and keep the order they were named in. One port that is not listed
    // spoils the whole choice: 33 exists, but with 250 and 251 missing nothing is chosen, and the
    // error names both.
    const std::vector<Case> cases = {
        {true, "TRB-42K", {}, {33, 200}, ""},
        {true, "Simulated", {}, {200}, ""},
        {true, "NOPE", {}, {}, "\"NOPE\""},
        {false, "TRB-42K", {}, {}, "--ports"},
        {false, "TRB-42K", {201, 1}, {201, 1}, ""},
        {true, "TRB-42K", {201}, {201}, ""},
        {false, "TRB-42K", {33, 250, 251}, {}, "COM250, COM251"},
    };
    for (const Case& c : cases) {
        const RadioChoice choice = ChooseRadios(listed, c.usbMode, c.pattern, c.named);
        std::vector<int> ports;
        for (const StationRadio& radio : choice.radios) ports.push_back(radio.port);
        EXPECT_EQ(ports, c.ports) << c.pattern;
        EXPECT_EQ(choice.error.empty(), c.error.empty()) << choice.error;
        // An empty part is found in every string, so for the rows that succeed the check above is
        // the one that counts.
        EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    }
}

// A name that is not UTF-8 is written as it always was: each byte that
// starts no whole, shortest sequence becomes one U+FFFD, the rest stays.
TEST(StationReport, NamesThatAreNotUtf8KeepTheirReplacements) {
    struct Case {
        std::string name;
        std::string quoted;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // The literal with "b" is split because a hex escape takes in every hex digit that follows:
    // "\xFEb" would be read as one escape, too large for a char.
    const std::vector<Case> cases = {
        {"Funkger\xC3\xA4t \xF0\x9F\x93\xBB", "Funkger\xC3\xA4t \xF0\x9F\x93\xBB"},
        {"a\xFF\xFE"
         "b",
         "a" + r + r + "b"},
        {"\xE2\x82(", r + r + "("},           // cut short
        {"\xC0\xAF", r + r},                  // overlong '/'
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xEF\xBF\xBE", "\xEF\xBF\xBE"},     // a noncharacter is still UTF-8
    };
    for (const Case& c : cases) {
        RadioRow row;
        row.port = 200;
        row.name = c.name;
        const std::string json = StationReportJson({"pellion 1.0.0", {}, {}, 0, {}}, {row});
        // The search takes in the key, both quotes and the comma, so a stray byte before or after
        // the name fails it too.
        EXPECT_NE(json.find("\"name\": \"" + c.quoted + "\","), std::string::npos) << json;
    }
}

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // A last line without an end still counts, but an end adds no empty line after it: "a\nb"
    // gives two lines and "a\n" gives one.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' '; });
    return text;
}

// Three bytes in UTF-8 but one column on the screen, so widths must be counted with TextColumns
// and not with size().
constexpr const char* kEllipsis = "\xE2\x80\xA6";

TEST(StationText, SummaryCutsALongResultToTheWidthAndGivesItWholeBelow) {
    const auto start = std::chrono::system_clock::now();
    RadioRow ok;
    ok.port = 200;
    ok.logFile = "Pellion-COM200-1405.txt";
    ok.BeginTry(start);
    // 75 seconds after the start, which the table shows as 1:15.
    ok.Finish({Outcome::Completed, kCompletedText}, start + std::chrono::seconds(75));
    RadioRow bad;
    bad.port = 203;
    bad.logFile = "Pellion-COM203-1405.txt";
    bad.BeginTry(start);
    // The second call makes the table show 2 tries. The note applied next is what puts COM203
    // among the radios to be written again.
    bad.BeginTry(start);
    bad.Apply(*DecodeEvent(std::string("note\t") + kUpdateFailedNote));

    struct Case {
        std::string result;
        std::size_t width;
    };
    const std::vector<Case> cases = {
        {"The radio reported flash error 04 ( 04*Program Error) at 000100. Update failed: the "
         "radio must be written again before use.",
         79},
        {"The radio reported flash error 04 ( 04*Program Error) at 000100.", 70},
        // A word longer than a line (a frame's text) is broken inside.
        {"Command Canceled. (#CFLWR 000100 80 " + std::string(300, 'F') + ")", 79},
        {"Funkgerät meldet: Schreibfehler bei Adresse 000100, bitte erneut schreiben.", 72},
    };
    for (const Case& c : cases) {
        RadioRow failed = bad;
        failed.Finish({Outcome::Failed, c.result}, start + std::chrono::seconds(9));
        const std::string summary = SummaryText({ok, failed}, c.width);
        const std::vector<std::string> lines = Lines(summary);
        SCOPED_TRACE(summary);
        // The heading, two radios, the count and at least one line of the full result; the checks
        // below index up to lines[4].
        ASSERT_GE(lines.size(), 5u);
        for (const std::string& line : lines) EXPECT_LE(TextColumns(line), c.width) << line;
        EXPECT_EQ(lines[1], "COM200  1:15     1      Pellion-COM200-1405.txt  Complete!!");
        EXPECT_EQ(lines[2].rfind("COM203  0:09     2      Pellion-COM203-1405.txt  ", 0), 0u);
        EXPECT_TRUE(lines[2].ends_with(kEllipsis)) << lines[2];
        EXPECT_EQ(lines[3], "1 of 2 radios updated. Must be written again before use: COM203.");
        // Below: the whole result, led by its port, each further line indented to the text.
        EXPECT_EQ(lines[4].rfind("COM203: ", 0), 0u);
        // "COM203: " is 8 characters long, the same as the indent of the lines that follow, so
        // cutting 8 from each line leaves only the result.
        std::string whole = lines[4].substr(8);
        for (std::size_t i = 5; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("        ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i][8], ' ') << lines[i];
            whole += lines[i].substr(8);
        }
        // A break between words swallows a space and a break inside a long word does not. The
        // joined lines do not show which it was, so blanks are left out on both sides.
        EXPECT_EQ(WithoutBlanks(whole), WithoutBlanks(c.result));
    }

    // A result that fits is neither cut nor repeated.
    EXPECT_EQ(Lines(SummaryText({ok}, 79)).size(), 3u);
}

TEST(StationText, LiveTableShowsEachRadioAsItStands) {
    RadioRow writing;
    writing.port = 33;
    writing.name = "TRB-42K USB Serial [/dev/ttyUSB0] (COM33)";
    writing.BeginTry(std::chrono::system_clock::now());
    // 4710 bytes a second divided by 1024 shows as 4.6 KiB/s, and 65 seconds left as 1:05.
    for (const char* line : {"version\t3.00.03", "phase\twriting", "progress\t42\t4710\t65"})
        writing.Apply(*DecodeEvent(line));
    // Copied after the events, so this row keeps the version and the first try, but its result
    // takes the place of the progress columns.
    RadioRow failed = writing;
    failed.port = 34;
    failed.Finish({Outcome::Failed, "Response time out. (#CFLWR)"},
                  std::chrono::system_clock::now());

    // A second try reads the version again; the bar it shows then belongs to
    // the version request, not to the write.
    RadioRow retrying = writing;
    retrying.port = 35;
    retrying.BeginTry(std::chrono::system_clock::now());
    for (const char* line : {"phase\tversion", "progress\t100\t0\t-"})
        retrying.Apply(*DecodeEvent(line));

    // Width 0 sets no limit: names and results appear whole.
    const std::vector<std::string> lines =
        LiveTable({writing, failed, retrying}, StationStop::None, 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 4), "PORT");
    EXPECT_EQ(lines[1],
              "COM33   TRB-42K USB Serial [/dev/ttyUSB0] (COM33)  3.00.03  writing      1     42%  "
              "4.6 KiB/s   1:05");
    EXPECT_EQ(lines[2],
              "COM34   TRB-42K USB Serial [/dev/ttyUSB0] (COM33)  3.00.03  failed       1    "
              "Response time out. (#CFLWR)");
    EXPECT_EQ(lines[3],
              "COM35   TRB-42K USB Serial [/dev/ttyUSB0] (COM33)  3.00.03  version      2");
    // A radio on its second try counts as running, not as failed.
    EXPECT_EQ(lines[4], "3 radios: 2 running, 0 complete, 1 failed.");

    // On 80 columns the name gives way, so the running radio's line fits
    // whole, and the result is cut with a mark.
    const std::vector<std::string> narrow = LiveTable({writing, failed}, StationStop::None, 79);
    // The name shrinks from 41 columns to 17, the mark included, in both rows, so the columns
    // after it stay aligned.
    EXPECT_EQ(narrow[1],
              "COM33   TRB-42K USB Seri\xE2\x80\xA6  3.00.03  writing      1     42%  4.6 KiB/s   "
              "1:05");
    // The result takes what is left of the line: 54 columns come before it, so 24 of its
    // characters and the mark fill the 79.
    EXPECT_EQ(narrow[2],
              "COM34   TRB-42K USB Seri\xE2\x80\xA6  3.00.03  failed       1    Response time out. "
              "(#CFL\xE2\x80\xA6");
}

// The stop's notice is a line of its own that fits, and the second Ctrl-C changes it.
TEST(StationText, LiveTableSaysWhatTheStopDoesWithinTheWidth) {
    RadioRow writing;
    writing.port = 200;
    writing.name = "TRB-42K Simulated Radio (COM200)";
    writing.BeginTry(std::chrono::system_clock::now());
    for (const char* line : {"version\t3.00.03", "phase\twriting", "progress\t42\t4710\t65"})
        writing.Apply(*DecodeEvent(line));

    std::vector<std::string> notices;
    for (const StationStop stop :
         {StationStop::None, StationStop::NoNewTry, StationStop::EndEvery}) {
        const std::vector<std::string> lines = LiveTable({writing}, stop, 79);
        for (const std::string& line : lines) EXPECT_LE(TextColumns(line), 79u) << line;
        EXPECT_EQ(lines[2], "1 radio: 1 running, 0 complete, 0 failed.");
        // With one radio the table has three lines: heading, radio and count. A fourth is there
        // only when a stop has something to say.
        notices.push_back(lines.size() > 3 ? lines[3] : "");
    }
    EXPECT_EQ(notices[0], "");
    EXPECT_NE(notices[1].find("Ctrl-C again"), std::string::npos) << notices[1];
    EXPECT_NE(notices[2].find("Ending every update now"), std::string::npos) << notices[2];
}

TEST(StationText, CutCountsColumnsAndNeverSplitsACharacter) {
    // The text takes 14 bytes but 11 columns, since "ä" has two bytes and the ellipsis three.
    EXPECT_EQ(TextColumns("Funkgerät \xE2\x80\xA6"), 11u);
    EXPECT_EQ(CutToWidth("Funkgerät (COM7)", 7, ""), "Funkger");  // "ä" is two bytes, one column
    EXPECT_EQ(CutToWidth("Funkgerät (COM7)", 8, ""), "Funkgerä");
    // The mark counts towards the width: 8 columns of text and 1 for the ellipsis make 9.
    EXPECT_EQ(CutToWidth("Funkgerät (COM7)", 9, kEllipsis), "Funkgerä\xE2\x80\xA6");
    EXPECT_EQ(CutToWidth("short", 9, "..."), "short");
    // Here the mark takes three columns, which leaves six for the text.
    EXPECT_EQ(CutToWidth("much longer text", 9, "..."), "much l...");
    EXPECT_EQ(CutToWidth("much longer text", 2, "..."), "mu");  // no room for the mark
}

}  // namespace
}  // namespace pellion
