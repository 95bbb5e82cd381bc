// Lines logged from many threads at once must each arrive whole, at the
// debugger output and in the file alike.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "log/log_print.h"
#include "support/log_capture.h"
#include "support/scoped_current_dir.h"

namespace pellion {
namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 400;

void LogFromThreads() {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                LogPrint("T%02d L%04d %s\n", t, i, "0123456789ABCDEF0123456789ABCDEF");
            }
        });
    }
}

// Every line intact and each thread's lines in the order it wrote them.
void ExpectWholeLines(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    std::map<int, int> next;
    for (const std::string& line : lines) {
        int t = -1;
        int i = -1;
        char tail[64] = {};
        const int fields = std::sscanf(line.c_str() + 13, "T%2d L%4d %63s", &t, &i, tail);
        ASSERT_EQ(fields, 3) << line;
        EXPECT_EQ(line.size(), 13u + 43u) << line;
        EXPECT_EQ(std::string(tail), "0123456789ABCDEF0123456789ABCDEF") << line;
        EXPECT_EQ(line.back(), '\n') << line;
        EXPECT_EQ(i, next[t]++) << line;
    }
}

class LogThreadsTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseLogFile(); }
    test::ScopedCurrentDir dir_;
    test::LogCapture log_{LocalTime{9, 5, 7, 42}};
};

TEST_F(LogThreadsTest, DebuggerOutputLinesNeverMix) {
    SetLogLevel('1');
    LogFromThreads();
    ExpectWholeLines(log_.stampedLines());
}

TEST_F(LogThreadsTest, FileLinesNeverMix) {
    SetLogLevel('2');
    LogPrint("T%02d L%04d %s\n", 99, 0, "0123456789ABCDEF0123456789ABCDEF");  // opens the file
    LogFromThreads();
    CloseLogFile();
    auto lines = test::SplitLines(test::ReadFile(dir_.path() / "Pellion0905.txt"));
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    ExpectWholeLines(lines);
}

}  // namespace
}  // namespace pellion
