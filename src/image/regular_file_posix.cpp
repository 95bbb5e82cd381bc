#include "image/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pellion {
namespace {

std::string_view FileKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace

// The file, when it is a regular one that can be opened; else why not. A
// device or a named pipe is refused from its directory entry, so that it is
// never opened at all (opening a serial port raises its modem lines); the
// open does not block either way, and what was opened is checked again.
FileHandle OpenRegularFile(const std::string& path, ImportResult& failure) {
    const auto refuse = [&failure](int error, mode_t mode) {
        failure.status = ImportStatus::OpenFailed;
        if (S_ISDIR(mode)) error = EISDIR;
        if (error != 0) {
            failure.reason = RejectReason::SystemError;
            failure.systemError = error;
        } else {
            failure.reason = RejectReason::NotRegularFile;
            failure.fileKind = FileKind(mode);
        }
        return FileHandle();
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return refuse(errno, 0);
    if (!S_ISREG(info.st_mode)) return refuse(0, info.st_mode);

    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(errno, 0);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        return refuse(S_ISREG(info.st_mode) ? error : 0, info.st_mode);
    }
    // Binary mode: a carriage return before the line feed is dropped as a
    // trailing blank, the same on every platform.
    FileHandle file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        return refuse(error, 0);
    }
    return file;
}

}  // namespace pellion
