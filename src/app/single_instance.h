// One copy of the program per user. On Linux a lock file named after the
// instance name in the user's runtime directory: released when the object
// goes, and a lock left by a copy that crashed is taken over (its process no
// longer exists), so a crash never blocks the next start. On Windows the
// named mutex of that name, which the system drops with the last handle, so
// a crashed copy leaves none behind either. The platform's file makes it
// (single_instance_posix.cpp, single_instance_win32.cpp).
//
// Only another running copy counts against a start. A lock that cannot be
// made (a runtime directory that is missing or not the user's, as after su
// with an inherited XDG_RUNTIME_DIR) leaves the program to run without it;
// the caller says so.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace pellion {

inline constexpr const char* kInstanceName = "CPellionApp";

// The lock one radio's update of a station holds for its port, in place of
// the one copy per user: two stations never drive one radio.
inline std::string PortLockName(int port) {
    return std::string(kInstanceName) + "-COM" + std::to_string(port);
}

// Where the lock goes; without a directory, why there is none.
struct LockPlace {
    std::optional<std::string> directory;
    std::string problem;
};

class SingleInstance {
  public:
    // The lock of this user's copies: on Linux in InstanceLockPlace(), on
    // Windows the mutex of the user's session.
    explicit SingleInstance(const std::string& name = kInstanceName);
#ifndef _WIN32
    // In `directory`, or nowhere (the lock cannot be made) when it is empty.
    SingleInstance(const std::optional<std::string>& directory,
                   const std::string& name = kInstanceName);
    // In the place's directory, or nowhere for the reason it gives.
    SingleInstance(const LockPlace& place, const std::string& name = kInstanceName);
#endif
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another copy holds the lock: this one must end.
    bool otherCopyRuns() const {
        return otherCopyRuns_;
    }
    // The lock could not be made, and why; empty when it was made or another
    // copy holds it.
    const std::string& problem() const {
        return problem_;
    }
    // The lock file's path; empty on Windows (the mutex has a name only).
    const std::string& lockPath() const {
        return path_;
    }

  private:
    struct Lock;  // the platform's: a lock file, a mutex handle

    std::string path_;
    std::unique_ptr<Lock> lock_;
    bool otherCopyRuns_ = false;
    std::string problem_;
};

// On standard error: the lock could not be made, why, and that the program
// runs on without it. Nothing when it was made.
void WarnLockProblem(const SingleInstance& instance, std::FILE* err);
// In the log, which knows its level only once the start-up configuration has run.
void LogLockProblem(const std::string& problem);

#ifndef _WIN32
// Where the lock of `uid` lives: $XDG_RUNTIME_DIR when it is set (runtimeDir);
// without it, one place per user that no other variable moves, so that two
// copies of one user meet whatever their environment: <systemRuntimeRoot>/<uid>
// when that is the user's directory, else <tempRoot>/pellion-<uid> (made,
// private to the user, when missing). Nothing when the latter fails the rule
// the port folder there is held to (PrivateFolderProblem): a lock another
// user can reach would let that user keep this one's copies from starting,
// or fake the answer to their raise request. `problem`, when given, then
// says why.
std::optional<std::string> LockDirectoryFor(const char* runtimeDir, uid_t uid,
                                            const std::string& systemRuntimeRoot,
                                            const std::string& tempRoot,
                                            std::string* problem = nullptr);
// LockDirectoryFor this process (the environment's XDG_RUNTIME_DIR, the real
// user, /run/user and /tmp), with the reason when there is none.
LockPlace InstanceLockPlace();
#endif

}  // namespace pellion
