/*
 * Drives LogPrint with a fixed clock and checks the exact text that reaches the debugger output or
 * the log file. Each test sets a level, logs, and then compares what the capture collected or what
 * the file in the test's own current directory holds. The file stays open from one LogPrint call
 * to the next and keeps the name its first line gave it, so loops that need another name or a new
 * open call CloseLogFile between rounds.
 */
#include "log/log_print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/log_capture.h"
#include "support/scoped_current_dir.h"

namespace pellion {
namespace {

using test::LogCapture;
using test::ReadFile;
using test::ScopedCurrentDir;

constexpr LocalTime kNineOhFive{9, 5, 7, 42};

class LogPrintTest : public ::testing::Test {
  protected:
    // TearDown runs before the members are destroyed, so the file is closed while its directory
    // still exists, and the next test opens one of its own.
    void TearDown() override { CloseLogFile(); }
    ScopedCurrentDir dir_;
    LogCapture log_{kNineOhFive};  // 09:05:07.042
};

// Lines as they reach the debugger output, with the stamp; the '^' rule
// looks at positions len-10..len-3 of the whole line.
TEST_F(LogPrintTest, LineIsStampAndMessageWithFrameLineEndsMarked) {
    SetLogLevel('1');
    struct LineCase {
        const char* what;
        std::string expected;
    };
    std::vector<LineCase> cases;
    // Pairs each LogPrint call with its expected line by position only, so every call must be
    // followed by exactly one logged() entry.
    auto logged = [&](const char* what, std::string expected) {
        cases.push_back({what, std::move(expected)});
    };

    LogPrint("TX:(%03d)[%s]\n", 8, "#CMDOK\r\n");
    logged("frame CR LF inside brackets", "09:05:07.042 TX:(008)[#CMDOK^^]\n");
    LogPrint("RX:(%03d)[%s] Error!\n", 8, "#CMDOK\r\n");
    logged("LF at len-10 marked, CR at len-11 kept", "09:05:07.042 RX:(008)[#CMDOK\r^] Error!\n");
    LogPrint("Canceled.\n");
    logged("short line: its only LF is the last character", "09:05:07.042 Canceled.\n");
    LogPrint("ab\r\n\r\n\n");
    logged("7-character message: line of 20, never examined", "09:05:07.042 ab\r\n\r\n\n");
    // The stamp takes 13 characters, so this line has 21 and positions 11 to 18 are examined. The
    // two CR LF pairs sit at 15 to 18 and all turn into '^'.
    LogPrint("ab\r\n\r\nx\n");
    logged("8-character message: line of 21, examined", "09:05:07.042 ab^^^^x\n");
    LogPrint("Hello world\r\n");
    logged("last two characters stay", "09:05:07.042 Hello world\r\n");
    // The line has 34 characters, so 24 to 31 are examined. The leading pairs at 13 to 16 stay,
    // the five line-end characters at 27 to 31 are marked, and the last two stay.
    LogPrint("\r\n\r\n%s\r\n\r\n\r\n\n", "0123456789");
    logged("before len-10 stays", "09:05:07.042 \r\n\r\n0123456789^^^^^\n\n");

    const std::vector<std::string> lines = log_.stampedLines();
    // Stops here on a different count, because the loop below indexes both vectors together.
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], cases[i].expected) << cases[i].what;
    }
}

// The limit applies to the message without its stamp. A cut message also loses whatever ended it:
// no line feed is added after the 1023rd character.
TEST_F(LogPrintTest, MessageIsCutAt1023Characters) {
    SetLogLevel('1');
    const std::string longText(5000, 'x');
    LogPrint("%s", longText.c_str());
    const std::vector<std::string> messages = log_.lines();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(1023, 'x'));
}

// Where a line goes for each LogLevel character, compared as signed.
TEST_F(LogPrintTest, LevelSelectsNowhereDebuggerOrFile) {
    enum class Goes { Nowhere, Debugger, File };
    struct LevelCase {
        char level;
        Goes goes;
    };
    // The values lie around the borders: '/' is one below '0', while '\x80' and '\xFF' are
    // negative as signed characters and so count as off. Above '0' everything tried goes to the
    // debugger output except '2', which alone selects the file.
    const std::vector<LevelCase> cases = {
        {'0', Goes::Nowhere},     {'\x01', Goes::Nowhere}, {'/', Goes::Nowhere},
        {'\x80', Goes::Nowhere},  {'\xFF', Goes::Nowhere}, {'\0', Goes::Nowhere},
        {'1', Goes::Debugger},    {'3', Goes::Debugger},   {'A', Goes::Debugger},
        {'\x7F', Goes::Debugger}, {'2', Goes::File},
    };
    for (const LevelCase& c : cases) {
        const std::string label = "level 0x" + std::to_string(static_cast<unsigned char>(c.level));
        // A capture of its own for each level, so the line and clock counts below start from zero.
        LogCapture log{kNineOhFive};
        SetLogLevel(c.level);
        LogPrint("probe %d\n", 1);
        CloseLogFile();

        const bool fileMade = std::filesystem::exists(dir_.path() / "Pellion0905.txt");
        EXPECT_EQ(fileMade, c.goes == Goes::File) << label;
        EXPECT_EQ(log.stampedLines().size(), c.goes == Goes::Debugger ? 1u : 0u) << label;
        // Off costs one comparison: not even the clock is read.
        EXPECT_EQ(log.clockReads(), c.goes == Goes::Nowhere ? 0 : 1) << label;
        if (fileMade) {
            EXPECT_EQ(ReadFile(dir_.path() / "Pellion0905.txt"), "09:05:07.042 probe 1\n") << label;
        }
        // Without this, a file left by one level would count as made by the next. Removing a name
        // that does not exist is no error.
        std::filesystem::remove(dir_.path() / "Pellion0905.txt");
    }
}

TEST_F(LogPrintTest, FileIsNamedAfterTheFirstLineAndKeptForLaterOnes) {
    struct NameCase {
        LocalTime first;
        const char* name;
    };
    for (const NameCase c :
         {NameCase{{9, 5, 0, 0}, "Pellion0905.txt"}, NameCase{{23, 59, 58, 1}, "Pellion2359.txt"},
          NameCase{{0, 0, 0, 0}, "Pellion0000.txt"}}) {
        // The time must be set before the first line, since that line's hour and minute choose the
        // name: 23:59:58.001 gives Pellion2359.txt.
        log_.setTime(c.first);
        SetLogLevel('2');
        LogPrint("first\n");
        log_.setTime({0, 1, 2, 3});  // later lines in another minute: same file
        LogPrint("TX:(%03d)[%s]\n", 8, "#CMDOK\r\n");
        // Ends this file's use, so that the next round's first line picks a new name.
        CloseLogFile();

        EXPECT_EQ(dir_.entries(), std::vector<std::string>{c.name});
        const auto lines = test::SplitLines(ReadFile(dir_.path() / c.name));
        ASSERT_EQ(lines.size(), 2u) << c.name;
        // Skips the 13-character stamp, which differs from case to case; the second line has the
        // same time in every case and is compared whole.
        EXPECT_EQ(lines[0].substr(13), "first\n");
        EXPECT_EQ(lines[1], "00:01:02.003 TX:(008)[#CMDOK^^]\n");
        EXPECT_TRUE(log_.stampedLines().empty());
        std::filesystem::remove(dir_.path() / c.name);
    }
}

// An earlier run's file of the same name: kept and added to when it was
// written in this very minute, replaced when it is from another day.
TEST_F(LogPrintTest, FileOfTheSameMinuteIsAppendedToOnlyThatMinute) {
    struct MinuteCase {
        const char* what;
        LocalTime now;
        int writtenDayOffset;  // days between the old file's last write and now
        int writtenSecond;     // second of the minute it was last written
        bool appended;
    };
    // Here the date matters too: year, month and day follow the milliseconds.
    const LocalTime noon{12, 30, 40, 5, 2025, 3, 14};
    const std::vector<MinuteCase> cases = {
        {"an earlier run this minute", noon, 0, 10, true},
        {"the same minute of the day before", noon, -1, 10, false},
        {"the same day and minute of another year", {12, 30, 40, 5, 2024, 3, 14}, 0, 10, false},
    };
    for (const MinuteCase& c : cases) {
        const auto path = dir_.path() / "Pellion1230.txt";
        // The temporary stream is closed at the end of this statement. The write time has to be
        // set after that, or the write itself would replace it.
        std::ofstream(path) << "09:00:00.000 an earlier run's line\n";
        std::tm written{};
        // Built from noon and not from c.now, so in the last case the file dates from 2025 while
        // the clock says 2024: a match of day and minute without the year must not append. std::tm
        // counts years from 1900 and months from 0.
        written.tm_year = noon.year - 1900;
        written.tm_mon = noon.month - 1;
        written.tm_mday = noon.day + c.writtenDayOffset;
        written.tm_hour = noon.hour;
        written.tm_min = noon.minute;
        written.tm_sec = c.writtenSecond;
        // Lets mktime find out whether daylight saving time applies. A wrong flag could move the
        // file's time by an hour and out of the minute under test.
        written.tm_isdst = -1;
        std::error_code error;
        std::filesystem::last_write_time(
            path,
            std::chrono::file_clock::from_sys(
                std::chrono::system_clock::from_time_t(std::mktime(&written))),
            error);
        ASSERT_FALSE(error) << error.message();

        log_.setTime(c.now);
        SetLogLevel('2');
        LogPrint("new run\n");
        CloseLogFile();
        // An appended run is set off by an empty line and a start line stamped with the new run's
        // time. A replaced file holds the new line alone.
        const std::string expected =
            c.appended ? "09:00:00.000 an earlier run's line\n"
                         "\n"
                         "12:30:40.005 -- Log start: another run in the same minute --\n"
                         "12:30:40.005 new run\n"
                       : "12:30:40.005 new run\n";
        EXPECT_EQ(ReadFile(path), expected) << c.what;
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{"Pellion1230.txt"}) << c.what;
        std::filesystem::remove(path);
    }
}

// A run that ends abnormally keeps what it logged: every line is in the file
// as soon as LogPrint returns.
TEST_F(LogPrintTest, EachLineIsInTheFileOnceWritten) {
    // The file is read while the log still has it open, so a line left in a buffer would be
    // missing here.
    SetLogLevel('2');
    LogPrint("Canceled.\n");
    EXPECT_EQ(ReadFile(dir_.path() / "Pellion0905.txt"), "09:05:07.042 Canceled.\n");
    LogPrint("Time out.\n");
    EXPECT_EQ(ReadFile(dir_.path() / "Pellion0905.txt"),
              "09:05:07.042 Canceled.\n09:05:07.042 Time out.\n");
}

// Root ignores a read-only directory, so the file is kept from being
// created by a directory of the same name.
TEST_F(LogPrintTest, FileThatCannotBeCreatedTurnsLoggingOff) {
    std::filesystem::create_directory(dir_.path() / "Pellion0905.txt");
    SetLogLevel('2');
    LogPrint("Model:%s\n", "first");
    LogPrint("second\n");

    // The failed open sets the level to '0' and sends the line that met it to the debugger output,
    // so that line is not lost. The second call then finds logging off: it adds no line and does
    // not read the clock.
    EXPECT_EQ(LogLevel(), '0');
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"Model:first\n"});
    EXPECT_EQ(log_.clockReads(), 1);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"Pellion0905.txt"});
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "Pellion0905.txt"));
}

}  // namespace
}  // namespace pellion
