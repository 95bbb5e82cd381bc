// One copy of the program per user: a lock file named after the instance
// name in the user's runtime directory. The lock is released when the object
// goes, and a lock left by a copy that crashed is taken over (its process no
// longer exists), so a crash never blocks the next start.
//
// Only another running copy counts against a start. A lock that cannot be
// made (a runtime directory that is missing or not the user's, as after su
// with an inherited XDG_RUNTIME_DIR) leaves the program to run without it;
// the caller says so.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

class QLockFile;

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
    // In `directory`, or nowhere (the lock cannot be made) when it is empty.
    SingleInstance(const std::optional<std::string>& directory,
                   const std::string& name = kInstanceName);
    // In the place's directory, or nowhere for the reason it gives.
    SingleInstance(const LockPlace& place, const std::string& name = kInstanceName);
    // In InstanceLockPlace().
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another copy holds the lock: this one must end.
    bool otherCopyRuns() const { return otherCopyRuns_; }
    // The lock could not be made, and why; empty when it was made or another
    // copy holds it.
    const std::string& problem() const { return problem_; }
    const std::string& lockPath() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<QLockFile> lock_;
    bool otherCopyRuns_ = false;
    std::string problem_;
};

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

}  // namespace pellion
