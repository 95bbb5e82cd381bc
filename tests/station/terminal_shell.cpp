/*
 * Starts an interactive bash on a new pseudo-terminal and lets a test type into it, read its
 * output and hang it up. The constructor keeps the master side and forks a child that takes the
 * slave side as controlling terminal and standard streams. Type() and Screen() then work on the
 * non-blocking master until Close() drops it. OrphanReaper adds waiting for processes whose own
 * parent has ended.
 */
#include "terminal_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace pellion::test {

TerminalShell::TerminalShell(const std::string& workDirectory,
                             const std::map<std::string, std::string>& env) {
    // O_CLOEXEC keeps the master out of the shell: a copy held there would keep the line open
    // after Close().
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // An early return leaves shell_ at -1, so ok() is false; the destructor still closes a master
    // that was opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* slaveName = ::ptsname(master_);
    if (slaveName == nullptr) return;
    const std::string slave = slaveName;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Inherited entries that env overrides are left out, so no name from env appears twice.
        if (!env.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers lead into the strings themselves, so `environment` must not change from here
    // to execve.
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};
    std::vector<char*> argv;
    for (std::string& text : args) argv.push_back(text.data());
    argv.push_back(nullptr);

    shell_ = ::fork();
    if (shell_ == 0) {
        // The session's leader; opening the terminal makes it the controlling one.
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(126);
        for (const int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(fd, target);
        // The descriptor may already be one of the three standard ones, which must stay open.
        if (fd > STDERR_FILENO) ::close(fd);
        if (::chdir(workDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

TerminalShell::~TerminalShell() {
    Close();
    if (shell_ > 0) {
        ::kill(shell_, SIGKILL);
        int status = 0;
        ::waitpid(shell_, &status, 0);
    }
}

bool TerminalShell::Type(const std::string& line) {
    const std::string bytes = line + "\n";
    // A short write counts as failure, as does typing after Close().
    return master_ >= 0 &&
           ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

const std::string& TerminalShell::Screen() {
    char buffer[4096];
    ssize_t got;
    // With nothing waiting, the non-blocking read returns -1 and ends the loop instead of stalling
    // the test.
    while (master_ >= 0 && (got = ::read(master_, buffer, sizeof buffer)) > 0)
        screen_.append(buffer, static_cast<std::size_t>(got));
    return screen_;
}

void TerminalShell::Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

OrphanReaper::OrphanReaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

OrphanReaper::~OrphanReaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Polls every 10 ms, so "not yet our child" and "still running" are both simply retried; an end by
// SIGHUP (1) gives 129.
int OrphanReaper::WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // ECHILD until its parent has gone and it has been handed over.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

}  // namespace pellion::test
