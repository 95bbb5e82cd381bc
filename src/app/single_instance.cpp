#include "app/single_instance.h"

#include <QDir>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pellion {

std::string InstanceLockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && *runtime) {
        dir = runtime;
    } else {
        dir = QDir::tempPath().toStdString() + "/pellion-" + std::to_string(getuid());
        ::mkdir(dir.c_str(), 0700);  // exists already on every later start
        // A shared temporary directory: use it only when it is really ours.
        struct stat info {};
        if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
            dir = QDir::homePath().toStdString();
        }
    }
    return dir;
}

SingleInstance::SingleInstance(const std::string& name)
    : path_(InstanceLockDirectory() + "/" + name + ".lock"),
      lock_(std::make_unique<QLockFile>(QString::fromStdString(path_))) {
    // A running copy keeps its lock however long it runs; only a lock whose
    // process is gone counts as stale.
    lock_->setStaleLockTime(0);
    acquired_ = lock_->tryLock(0);
}

SingleInstance::~SingleInstance() = default;  // QLockFile unlocks on destruction

}  // namespace pellion
