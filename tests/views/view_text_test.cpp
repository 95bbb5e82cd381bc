// How the views put progress and a status into words.
#include <gtest/gtest.h>

#include "views/progress_text.h"
#include "views/status_display.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

// Hours show only when there are any: 187 s is 3 min 7 s, and 3723 s is 1 h 2 min 3 s. A negative
// duration counts as zero. The unit changes at exactly 1024, with one decimal for KiB (44544 /
// 1024 = 43.5) and two for MiB.
TEST(ProgressText, DurationsAndByteCounts) {
    EXPECT_EQ(DurationText(0s), "0:00");
    EXPECT_EQ(DurationText(7s), "0:07");
    EXPECT_EQ(DurationText(187s), "3:07");
    EXPECT_EQ(DurationText(3723s), "1:02:03");
    EXPECT_EQ(DurationText(-5s), "0:00");
    EXPECT_EQ(ByteCountText(0), "0 B");
    EXPECT_EQ(ByteCountText(1023), "1023 B");
    EXPECT_EQ(ByteCountText(1024), "1.0 KiB");
    EXPECT_EQ(ByteCountText(44544), "43.5 KiB");
    EXPECT_EQ(ByteCountText(2 * 1024 * 1024), "2.00 MiB");
}

// The console leaves out what is not known: bytes without a total, a rate of 0, a missing time
// left. 11571 B/s is 11.3 KiB/s. The bar has room for one thing only, so a resend takes the place
// of the time left; the console text leaves resends out.
TEST(ProgressText, BarAndConsoleSayWhatIsKnown) {
    struct Case {
        const char* what;
        ProgressNote note;
        std::string bar;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"no write", {.percent = 70}, "", "70%"},
        {"a write, nothing measured",
         {.percent = 13, .bytesTotal = 98304},
         "",
         "13%  0 B of 96.0 KiB"},
        {"rate, no estimate yet",
         {.percent = 20, .bytesDone = 640, .bytesTotal = 98304, .bytesPerSecond = 11571},
         "",
         "20%  640 B of 96.0 KiB  11.3 KiB/s"},
        {"the time left",
         {.percent = 42,
          .bytesDone = 44544,
          .bytesTotal = 98304,
          .bytesPerSecond = 11571,
          .timeLeft = 5s},
         " \u00b7 0:05 left",
         "42%  43.5 KiB of 96.0 KiB  11.3 KiB/s  0:05 left"},
        {"a resend comes before the estimate",
         {.percent = 42,
          .bytesTotal = 98304,
          .timeLeft = 5s,
          .send = 2,
          .sendsAllowed = 3,
          .command = "#CFLWR"},
         " \u00b7 #CFLWR send 2 of 3",
         "42%  0 B of 96.0 KiB  0:05 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarSuffix(c.note), c.bar) << c.what;
        EXPECT_EQ(ConsoleProgressText(c.note), c.console) << c.what;
    }
}

// CR LF counts as one break, a lone LF as one too. Inside a quoted frame's parentheses, breaks and
// TABs become blanks, so a frame that ends in CR LF does not tear its closing parenthesis off. An
// empty text still gives one empty line.
TEST(StatusDisplay, LinesAsAStaticTextShowsThem) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one line", "Now updating...", {"Now updating..."}},
        {"CR LF breaks the line",
         "If you want to update the radio firmware, \r\nplease click the \"Start\" button.",
         {"If you want to update the radio firmware, ", "please click the \"Start\" button."}},
        {"a lone LF breaks it too", "a\nb", {"a", "b"}},
        {"a lone CR is a blank", "a\rb", {"a b"}},
        {"a quoted frame keeps to one line, TABs as blanks",
         "Command Canceled. (#CFLWR\t000100\t80\tA5\t00\r\n)",
         {"Command Canceled. (#CFLWR 000100 80 A5 00 )"}},
        {"after the quote, lines break again", "(#CMDSY\r\n)\r\nnext", {"(#CMDSY )", "next"}},
        {"an unmatched ')' opens nothing", ")\r\nx", {")", "x"}},
        {"empty", "", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayLines(c.text), c.lines) << c.what;
}

// The last place takes all the lines that are left, joined by blanks, so no text is lost as long
// as there is at least one place. With none the result is empty.
TEST(StatusDisplay, FitLinesJoinsWhatHasNoRoom) {
    EXPECT_EQ(FitLines({"a", "b", "c"}, 2), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(FitLines({"a", "b", "c"}, 1), (std::vector<std::string>{"a b c"}));
    EXPECT_EQ(FitLines({"a", "b"}, 3), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(FitLines({"a"}, 0).empty());
}

}  // namespace
}  // namespace pellion
