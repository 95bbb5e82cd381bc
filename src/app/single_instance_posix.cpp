#include "app/single_instance.h"

#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "serial/private_folder.h"

namespace pellion {
namespace {

constexpr mode_t kUserOnly = 0700;

// A directory, not a link to one, that belongs to uid: a shared root such as
// /tmp must not hand one user's lock to a directory another user made.
bool OwnDirectory(const std::string& path, uid_t uid) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

std::string LockProblem(QLockFile::LockError error) {
    switch (error) {
        case QLockFile::PermissionError:
            return "no permission to create it";
        case QLockFile::UnknownError:
            return "it could not be created";
        default:
            return "it could not be taken";
    }
}

}  // namespace

struct SingleInstance::Lock {
    explicit Lock(const std::string& path) : file(QString::fromStdString(path)) {}
    QLockFile file;  // unlocks when it goes
};

std::optional<std::string> LockDirectoryFor(const char* runtimeDir, uid_t uid,
                                            const std::string& systemRuntimeRoot,
                                            const std::string& tempRoot, std::string* problem) {
    if (runtimeDir && *runtimeDir) return std::string(runtimeDir);
    const std::string user = std::to_string(uid);
    const std::string system = systemRuntimeRoot + "/" + user;
    if (OwnDirectory(system, uid)) return system;
    const std::string fallback = tempRoot + "/pellion-" + user;
    ::mkdir(fallback.c_str(), kUserOnly);  // exists already on every later start
    if (std::string why = PrivateFolderProblem(fallback, uid); !why.empty()) {
        if (problem) *problem = "the lock folder is not used: " + why;
        return std::nullopt;
    }
    return fallback;
}

LockPlace InstanceLockPlace() {
    LockPlace place;
    place.directory = LockDirectoryFor(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), "/run/user",
                                       "/tmp", &place.problem);
    return place;
}

SingleInstance::SingleInstance(const std::string& name)
    : SingleInstance(InstanceLockPlace(), name) {}

SingleInstance::SingleInstance(const std::optional<std::string>& directory, const std::string& name)
    : SingleInstance(LockPlace{directory, {}}, name) {}

SingleInstance::SingleInstance(const LockPlace& place, const std::string& name) {
    if (!place.directory) {
        problem_ =
            place.problem.empty() ? "no directory of this user's own to keep it in" : place.problem;
        return;
    }
    const std::string& directory = *place.directory;
    path_ = directory + "/" + name + ".lock";
    lock_ = std::make_unique<Lock>(path_);
    QLockFile& file = lock_->file;
    // A running copy keeps its lock however long it runs; only a lock whose
    // process is gone counts as stale.
    file.setStaleLockTime(0);
    if (file.tryLock(0)) return;
    if (file.error() == QLockFile::LockFailedError) {
        otherCopyRuns_ = true;
    } else {
        problem_ = LockProblem(file.error());
    }
}

SingleInstance::~SingleInstance() = default;

}  // namespace pellion
