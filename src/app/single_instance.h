// One copy of the program per user: a lock file named after the instance
// name in the user's runtime directory ($XDG_RUNTIME_DIR, or a private
// directory under the temporary directory). The lock is released when the
// object goes, and a lock left by a copy that crashed is taken over (its
// process no longer exists), so a crash never blocks the next start.
#pragma once

#include <memory>
#include <string>

class QLockFile;

namespace pellion {

inline constexpr const char* kInstanceName = "CPellionApp";

class SingleInstance {
  public:
    explicit SingleInstance(const std::string& name = kInstanceName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another copy holds the lock.
    bool acquired() const { return acquired_; }
    const std::string& lockPath() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};

// Where the lock lives; created (private to the user) when missing.
std::string InstanceLockDirectory();

}  // namespace pellion
