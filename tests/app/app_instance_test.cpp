// One copy per user: a second start ends at once, silently, while the first
// runs; once the first is gone (even killed) the program starts again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app_process.h"
#include "support/sim_process.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(SingleInstance, SecondCopyEndsAtOnceWithoutAWord) {
    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    const std::string secondDir = work.path() + "/second";
    for (const auto& dir : {ports, runtime, secondDir}) ::mkdir(dir.c_str(), 0700);
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", ports},
                                                    {"XDG_RUNTIME_DIR", runtime},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};

    // The first copy shows its window (serial mode: it waits for the user,
    // or, without any port, in its error box).
    AppProcess first(PELLION_APP, {"/s0"}, env, work.path(), work.path() + "/first.txt");
    ASSERT_TRUE(WaitForFile(runtime + "/CPellionApp.lock", 20s)) << first.Output();
    ASSERT_TRUE(first.Running());

    // Logging to a file would leave a file in its working directory.
    AppProcess second(PELLION_APP, {"--console", "/sZZZ2"}, env, secondDir,
                      work.path() + "/second.txt");
    const auto code = second.WaitExit(10s);
    ASSERT_TRUE(code) << "the second copy did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(second.Output(), "");
    EXPECT_TRUE(std::filesystem::is_empty(secondDir)) << "the second copy wrote a log";
    EXPECT_TRUE(first.Running());

    // A crash leaves the lock file behind; the next start takes it over.
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitExit(10s));
    AppProcess third(PELLION_APP, {"--console"}, env, work.path(), work.path() + "/third.txt");
    const auto thirdCode = third.WaitExit(30s);
    ASSERT_TRUE(thirdCode);
    // It ran: with no radio present, USB mode ends with the connection error.
    EXPECT_EQ(*thirdCode, 2) << third.Output();
    EXPECT_NE(third.Output().find("Connection Error"), std::string::npos) << third.Output();
}

}  // namespace
}  // namespace pellion::test
