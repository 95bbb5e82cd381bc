/*
 * Starts a program as a child process with its standard output on a pipe, and works a terminal
 * line from the host's end. ReadLine cuts the pipe's bytes into lines through buffered_, and
 * WaitForLine filters those. pid_ and exited_ decide whether the child may still be signalled or
 * reaped. Each timeout passed in becomes one steady-clock deadline, so repeated waits inside a
 * call do not add up.
 */
#include "support/sim_process.h"

#include "support/spawn_arguments.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace pellion::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/radio-sim-test-XXXXXX";
    // On failure path_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::string& portDirectory, const std::string& stderrPath) {
    int pipeFds[2];
    // Close-on-exec keeps both original pipe ends out of the child; the dup2 action below gives it
    // a standard output without that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // Must live until posix_spawn returns, since argv() and envp() point into it.
    const test::SpawnArguments spawnArguments(program, args, {"PELLION_PORT_DIR=" + portDirectory});
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, spawnArguments.argv(),
                    spawnArguments.envp()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, ReadLine would wait out its timeout instead of seeing
    // the end of output.
    close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];
}

SimProcess::~SimProcess() {
    // A child already reaped by WaitExit is left alone, as its pid may belong to another process
    // by now; otherwise the waitpid after the kill leaves no zombie.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

std::optional<std::string> SimProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered lines go first, without a read: if "a\nb\nc" arrives at once, two calls return
        // a and b, and c stays until its line feed comes.
        if (const std::size_t lf = buffered_.find('\n'); lf != std::string::npos) {
            std::string line = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            return line;
        }
        pollfd in{stdoutFd_, POLLIN, 0};
        if (stdoutFd_ < 0 || poll(&in, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t count = read(stdoutFd_, chunk, sizeof chunk);
        if (count <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> SimProcess::WaitForLine(std::string_view prefix,
                                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto line = ReadLine(std::chrono::milliseconds(RemainingMs(deadline)))) {
        if (line->starts_with(prefix)) return line;
    }
    return std::nullopt;
}

void SimProcess::Signal(int number) const {
    if (pid_ > 0 && !exited_) kill(pid_, number);
}

std::optional<int> SimProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        // Polled with short sleeps, as waitpid has no timeout of its own. The status can be
        // collected once; a later call finds no child and returns nothing when its time is up.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            // A child ended by a signal is reported as shells do it: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// O_NOCTTY keeps the line from becoming the test's controlling terminal; a failed open leaves ok()
// false.
LineClient::LineClient(const std::string& path)
    : LineClient(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

LineClient::LineClient(int fd) : fd_(fd) {
    termios settings{};
    // A descriptor that is no terminal fails tcgetattr and is used as it is.
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
}

LineClient::~LineClient() {
    if (fd_ >= 0) close(fd_);
}

void LineClient::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // A full line is tried again after up to a second in poll, with no overall limit; other
        // errors end the call with the rest unsent.
        if (written < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd out{fd_, POLLOUT, 0};
        poll(&out, 1, 1000);
    }
}

std::string LineClient::Read(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string received;
    while (received.size() < count) {
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, RemainingMs(deadline)) <= 0) break;
        char chunk[1024];
        const ssize_t got = read(fd_, chunk, std::min(sizeof chunk, count - received.size()));
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN) continue;
            break;
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

std::string LineClient::ReadFor(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    std::string received;
    for (;;) {
        pollfd in{fd_, POLLIN, 0};
        // Running out of time is the normal way out; end of input or a read error returns early.
        if (poll(&in, 1, RemainingMs(deadline)) <= 0) return received;
        char chunk[1024];
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN) continue;
            return received;
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
}

bool LineClient::HungUp(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, RemainingMs(deadline)) <= 0) return false;
        // poll reports these two without being asked, and testing them before the read means
        // unread bytes cannot hide a hang-up. Bytes read below are thrown away.
        if ((in.revents & (POLLHUP | POLLERR)) != 0) return true;
        char chunk[256];
        const ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

}  // namespace pellion::test
