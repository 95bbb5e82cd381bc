// One copy per user: a second start ends at once, saying why on standard
// error, while the first runs (and asks the first to show its window); once
// the first is gone (even killed) the program starts again. A lock that
// cannot be made stops nobody.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/single_instance.h"
#include "app_process.h"
#include "support/sim_process.h"
#include "support/srecord_writer.h"
#include "support/unprivileged.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

// A one-chunk S-record file: a run with an image goes on to connect.
std::string ImageFile(const std::string& directory) {
    const std::string path = directory + "/firmware.s3";
    const std::vector<std::uint8_t> bytes(128, 0x5A);
    std::ofstream(path) << S3Records(0, bytes) << kS7EndLine;
    return "/f" + path;
}

bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(SingleInstance, SecondCopyEndsAtOnceSayingWhy) {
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
    EXPECT_EQ(second.Output(), "pellion: another copy is already running\n");
    EXPECT_TRUE(std::filesystem::is_empty(secondDir)) << "the second copy wrote a log";
    EXPECT_TRUE(first.Running());

    // A crash leaves the lock file behind; the next start takes it over.
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitExit(10s));
    AppProcess third(PELLION_APP, {"--console", ImageFile(work.path())}, env, work.path(),
                     work.path() + "/third.txt");
    const auto thirdCode = third.WaitExit(30s);
    ASSERT_TRUE(thirdCode);
    // It ran: with no radio present, USB mode ends with the connection error.
    EXPECT_EQ(*thirdCode, 2) << third.Output();
    EXPECT_NE(third.Output().find("Connection Error"), std::string::npos) << third.Output();
}

// A raw client as `uid`, in a child process: what came of asking the copy
// listening at `path` to raise its window.
std::string AskAsUser(const std::string& path, uid_t uid) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const char* outcome = "raised";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char answer[16] = {};
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            outcome = "no user change";
        } else if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            outcome = "refused";
        } else if (::send(fd, "raise\n", 6, MSG_NOSIGNAL) != 6 ||
                   ::recv(fd, answer, sizeof answer - 1, 0) <= 0 ||
                   std::string_view(answer) != "raised\n") {
            outcome = "no answer";
        }
        (void)!::write(channel[1], outcome, std::strlen(outcome));
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string outcome;
    char buffer[64];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

// A second start of the window asks the running copy to bring its window to
// the front, and says so; whether focus moves is the window system's call.
TEST(SingleInstance, SecondWindowAsksTheFirstToComeToTheFront) {
    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    for (const auto& dir : {ports, runtime}) ::mkdir(dir.c_str(), 0700);
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", ports},
                                                    {"XDG_RUNTIME_DIR", runtime},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    // Its log on standard error, into its output.
    AppProcess first(PELLION_APP, {"/s0XX1"}, env, work.path(), work.path() + "/first.txt");
    const std::string socket = runtime + "/CPellionApp.socket";
    ASSERT_TRUE(WaitForFile(socket, 20s)) << first.Output();
    constexpr const char* kHeard = "Another copy was started";

    AppProcess second(PELLION_APP, {}, env, work.path(), work.path() + "/second.txt");
    ASSERT_EQ(second.WaitExit(10s), 1) << second.Output();
    EXPECT_EQ(second.Output(),
              "pellion: another copy is already running\n"
              "pellion: asked it to bring its window to the front\n");
    const std::string heard = first.Output();
    EXPECT_NE(heard.find(kHeard), std::string::npos) << heard;

    // Another user is not heard: the socket is its owner's alone, and one
    // that another user could reach answers the owner alone.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's request needs root to become one";
    for (const auto& dir : {work.path(), runtime}) ::chmod(dir.c_str(), 0755);
    struct stat info {};
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the socket is its owner's alone";
    EXPECT_EQ(AskAsUser(socket, 65534), "refused");
    ::chmod(socket.c_str(), 0777);
    EXPECT_EQ(AskAsUser(socket, 65534), "no answer");
    EXPECT_EQ(first.Output().find(kHeard, heard.find(kHeard) + 1), std::string::npos)
        << first.Output();
    EXPECT_TRUE(first.Running());
}

// A console run holds the lock with no window to raise: a second start ends
// at once all the same, saying only that another copy runs.
TEST(SingleInstance, SecondWindowBesideAConsoleRunEndsAtOnce) {
    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    for (const auto& dir : {ports, runtime}) ::mkdir(dir.c_str(), 0700);
    // A radio that never answers the version request keeps the console waiting.
    SimProcess radio(PELLION_RADIO_SIM, {"--port-dir", ports, "--drop", "CVRRQ:1:always"}, ports,
                     work.path() + "/radio.stderr");
    ASSERT_TRUE(radio.WaitForLine("ready", 10s));
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", ports},
                                                    {"XDG_RUNTIME_DIR", runtime},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    AppProcess console(PELLION_APP, {"--console", "--port=200", "/s0", ImageFile(work.path())}, env,
                       work.path(), work.path() + "/console.txt");
    ASSERT_TRUE(WaitForFile(runtime + "/CPellionApp.lock", 20s)) << console.Output();
    // The socket a killed window copy left behind listens no more.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = runtime + "/CPellionApp.socket";
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(dead);

    AppProcess second(PELLION_APP, {}, env, work.path(), work.path() + "/second.txt");
    ASSERT_EQ(second.WaitExit(10s), 1) << second.Output();
    EXPECT_EQ(second.Output(), "pellion: another copy is already running\n");
    EXPECT_TRUE(console.Running()) << console.Output();
}

// As after su with an inherited XDG_RUNTIME_DIR: the lock cannot be made
// there, and the program runs all the same, saying so.
TEST(SingleInstance, LockThatCannotBeMadeIsLoggedAndTheProgramRuns) {
    TempDir work;
    const std::string ports = work.path() + "/ports";
    ::mkdir(ports.c_str(), 0700);
    AppProcess app(PELLION_APP, {"--console", "/sZZZ1", ImageFile(work.path())},
                   {{"PELLION_PORT_DIR", ports}, {"XDG_RUNTIME_DIR", work.path() + "/missing"}},
                   work.path(), work.path() + "/output.txt");
    const auto code = app.WaitExit(30s);
    ASSERT_TRUE(code) << app.Output();
    // It ran: with no radio present, USB mode ends with the connection error.
    EXPECT_EQ(*code, 2) << app.Output();
    const std::string output = app.Output();
    EXPECT_NE(output.find("pellion: no single-instance lock"), std::string::npos) << output;
    EXPECT_NE(output.find("Single-instance lock not made"), std::string::npos) << output;
    EXPECT_NE(output.find("Connection Error"), std::string::npos) << output;
}

// The lock's place without XDG_RUNTIME_DIR depends on the user alone, so
// that two copies meet whatever else their environments say.
TEST(SingleInstance, LockDirectoryIsPerUserWithoutTheRuntimeDirectory) {
    TempDir roots;
    const std::string system = roots.path() + "/run-user";
    const std::string temp = roots.path() + "/tmp";
    const uid_t uid = ::getuid();
    const std::string own = system + "/" + std::to_string(uid);
    const std::string fallback = temp + "/pellion-" + std::to_string(uid);
    for (const auto& dir : {system, temp}) ::mkdir(dir.c_str(), 0755);

    EXPECT_EQ(LockDirectoryFor("/somewhere/run", uid, system, temp), "/somewhere/run");
    // No runtime directory of the system's: one under the temporary root,
    // made private, whatever TMPDIR or HOME say.
    for (const char* tmpdir : {"/var/tmp", "/nonexistent"}) {
        ::setenv("TMPDIR", tmpdir, 1);
        ::setenv("HOME", tmpdir, 1);
        EXPECT_EQ(LockDirectoryFor(nullptr, uid, system, temp), fallback) << tmpdir;
        EXPECT_EQ(LockDirectoryFor("", uid, system, temp), fallback) << tmpdir;
    }
    struct stat info {};
    ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The system's runtime directory of the user comes first.
    ::mkdir(own.c_str(), 0700);
    EXPECT_EQ(LockDirectoryFor(nullptr, uid, system, temp), own);
    // A fallback that is not a directory of the user's own is not used.
    std::filesystem::remove(own);
    std::filesystem::remove(fallback);
    std::filesystem::create_directory_symlink(roots.path(), fallback);
    EXPECT_EQ(LockDirectoryFor(nullptr, uid, system, temp), std::nullopt);
    // And then the lock cannot be made, which only says so.
    const SingleInstance instance(std::nullopt);
    EXPECT_FALSE(instance.otherCopyRuns());
    EXPECT_FALSE(instance.problem().empty());
}

// Without a runtime directory the lock goes under the shared temporary root,
// where another user may have made the folder first: it is trusted by the
// rule the port folder there is held to (the user's own directory, not a
// link, that nobody else may write to), and any other is not used, saying why.
TEST(SingleInstance, LockFolderUnderTheTemporaryRootMustBeTheUsersAlone) {
    TempDir roots;
    const std::string system = roots.path() + "/run-user";  // holds no folder of the user's
    const std::string temp = roots.path() + "/tmp";
    ::mkdir(temp.c_str(), 0700);
    ::chmod(temp.c_str(), 01777);  // as /tmp
    const uid_t uid = ::getuid();
    // The check takes the user, so another user's folder needs no root: the
    // folder is made by this one and checked for the other.
    const uid_t other = uid == kUnprivilegedUid ? kUnprivilegedUid - 1 : kUnprivilegedUid;
    const std::string target = roots.path() + "/elsewhere";
    ::mkdir(target.c_str(), 0700);

    auto folder = [](mode_t mode) {
        return [mode](const std::string& path) {
            ::mkdir(path.c_str(), 0700);
            ::chmod(path.c_str(), mode);
        };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        uid_t as;
        std::string problem;  // "" when the folder is used
    };
    const std::vector<Case> cases = {
        {"missing: made for the user alone", [](const std::string&) {}, uid, ""},
        {"the user's own, 0700", folder(0700), uid, ""},
        {"the user's own, 0755", folder(0755), uid, ""},
        {"writable by all, 0777", folder(0777), uid, "may be written to by others (mode 0777)"},
        {"writable by the group, 0770", folder(0770), uid,
         "may be written to by others (mode 0770)"},
        {"another user's", folder(0700), other,
         "belongs to user " + std::to_string(uid) + ", not to user " + std::to_string(other)},
        {"a symbolic link to the user's own folder",
         [&](const std::string& path) { std::filesystem::create_directory_symlink(target, path); },
         uid, "is a symbolic link"},
        {"a file", [](const std::string& path) { std::ofstream(path) << "x"; }, uid,
         "is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fallback = temp + "/pellion-" + std::to_string(c.as);
        c.make(fallback);
        std::string problem;
        const auto directory = LockDirectoryFor(nullptr, c.as, system, temp, &problem);
        if (c.problem.empty()) {
            EXPECT_EQ(directory, fallback);
            EXPECT_EQ(problem, "");
            struct stat info {};
            ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 022, 0u);
        } else {
            EXPECT_EQ(directory, std::nullopt);
            EXPECT_EQ(problem, "the lock folder is not used: " + fallback + " " + c.problem);
            // The program runs without the check, and says why.
            const SingleInstance instance(LockPlace{directory, problem});
            EXPECT_FALSE(instance.otherCopyRuns());
            EXPECT_EQ(instance.problem(), problem);
            EXPECT_EQ(instance.lockPath(), "");
        }
        std::filesystem::remove_all(fallback);
    }
}

}  // namespace
}  // namespace pellion::test
