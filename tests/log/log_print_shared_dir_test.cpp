// The log file's name in a directory others share (POSIX: another user can
// plant a link or a pipe there, and root can show it by dropping to a user).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "log/log_print.h"
#include "support/log_capture.h"
#include "support/scoped_current_dir.h"
#include "support/unprivileged.h"

namespace pellion {
namespace {

using test::LogCapture;
using test::ReadFile;
using test::ScopedCurrentDir;

class LogPrintTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseLogFile(); }
    ScopedCurrentDir dir_;
    LogCapture log_{LocalTime{9, 5, 7, 42}};  // 09:05:07.042
};

// The current directory is shared, and another user has put something under
// the log file's name before this user's run. The run writes no log rather
// than write through it, says so on stderr, and never waits on a pipe.
TEST_F(LogPrintTest, WhatAnotherUserPlantedUnderTheNameIsNotWrittenThrough) {
    if (!test::CanDropPrivileges()) GTEST_SKIP() << test::kNeedsRoot;
    namespace fs = std::filesystem;
    const fs::path shared = dir_.path() / "shared";
    const fs::path home = dir_.path() / "home";
    const fs::path precious = home / "precious.txt";
    const fs::path logName = shared / "Pellion0905.txt";
    struct Planted {
        const char* what;
        void (*plant)(const fs::path& name, const fs::path& target);
        std::string reason;
    };
    const std::vector<Planted> cases = {
        {"a link to the user's own file",
         [](const fs::path& name, const fs::path& target) { fs::create_symlink(target, name); },
         "it is a symbolic link, which is not followed"},
        {"a link to a file the user has not made yet",
         [](const fs::path& name, const fs::path& target) {
             fs::create_symlink(target.parent_path() / "new.txt", name);
         },
         "it is a symbolic link, which is not followed"},
        {"a named pipe nobody reads",
         [](const fs::path& name, const fs::path&) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); },
         "it is a named pipe, not a regular file"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::remove_all(home);
        fs::create_directories(shared);
        fs::create_directories(home);
        fs::permissions(dir_.path(), fs::perms::all);
        fs::permissions(shared, fs::perms::all);  // anyone may write here, even plant
        std::ofstream(precious) << "keep me\n";
        ASSERT_EQ(::chown(home.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        ASSERT_EQ(::chown(precious.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        c.plant(logName, precious);  // by root: another user than the one who runs

        const std::optional<std::string> seen = test::RunUnprivileged([&] {
            const fs::path errors = home / "stderr.txt";
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(shared.c_str()) != 0)
                return std::string("cannot set up");
            SetLogLevel('2');
            LogPrint("first\n");
            LogPrint("second\n");
            std::fflush(stderr);
            return std::string(1, LogLevel()) + "|" + ReadFile(errors);
        });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, "0|pellion: warning: the log file Pellion0905.txt cannot be written (" +
                             c.reason + "); logging is off\n");
        EXPECT_EQ(ReadFile(precious), "keep me\n");
        EXPECT_FALSE(fs::exists(home / "new.txt"));
    }
}

}  // namespace
}  // namespace pellion
