/*
 * Forks a child that gives up root, runs a test's body there and carries the returned string back
 * through a pipe, so the parent process keeps its own ids. The parent takes the string only when
 * the child exits with 0. The helpers around it tell whether dropping is possible, build the same
 * change of user as arguments for setpriv, and hand a path to that user.
 */
#include "support/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pellion::test {

bool CanDropPrivileges() {
    return ::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0;
}

std::optional<std::string> RunUnprivileged(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        // Groups first: without root, neither they nor the ids could change.
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(kUnprivilegedGid, kUnprivilegedGid, kUnprivilegedGid) != 0 ||
            ::setresuid(kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid) != 0) {
            ::_exit(2);
        }
        const std::string said = body();
        std::size_t sent = 0;
        // A pipe may take less than was offered, so the rest is sent again from where the last
        // write stopped.
        while (sent < said.size()) {
            const ssize_t n = ::write(channel[1], said.data() + sent, said.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char chunk[512];
    // Read to the end before waitpid: a child with more text than the pipe holds would otherwise
    // block in write while the parent waits for it.
    for (;;) {
        const ssize_t n = ::read(channel[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Text that did arrive is dropped if the child was killed by a signal or ended with 2 (ids not
    // changed) or 3 (write failed).
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
}

std::vector<std::string> SetprivArguments(const std::string& program,
                                          const std::vector<std::string>& args) {
    std::vector<std::string> command = {"--reuid=" + std::to_string(kUnprivilegedUid),
                                        "--regid=" + std::to_string(kUnprivilegedGid),
                                        "--clear-groups", program};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

bool GiveToUnprivileged(const std::string& path) {
    return ::chown(path.c_str(), kUnprivilegedUid, kUnprivilegedGid) == 0;
}

}  // namespace pellion::test
