// Running as an unprivileged user in tests. CI runs the tests as root, and
// root walks through file permissions, so what another user may or may not
// do is tried as nobody (uid and gid 65534, no supplementary groups): in a
// forked child for code of the test itself, through setpriv for a program.
// Tests that need it skip when they do not run as root.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellion::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr const char* kNeedsRoot =
    "needs root, to plant files as one user and run the program as another (uid 65534)";

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Runs `body` as nobody in a forked child and returns the text it returned;
// nothing when the child could not drop its privileges or did not end well.
// The child shares nothing with the test after the fork: call it while no
// other thread of the test runs.
inline std::optional<std::string> RunAsNobody(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(2);
        }
        const std::string result = body();
        std::size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = ::write(pipeFds[1], result.data() + done, result.size() - done);
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

// The program and its arguments as setpriv runs them as nobody.
inline std::vector<std::string> AsNobody(const std::string& program,
                                         const std::vector<std::string>& args) {
    std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        program};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
inline constexpr const char* kSetpriv = "/usr/bin/setpriv";

}  // namespace pellion::test
