#include "log/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace pellion {
namespace {

constexpr int kPartialNameTries = 16;  // names drawn before giving up on EEXIST

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

std::string KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link, which is not followed";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

// Why `path` could not be opened: what stands under the name when that is
// the reason, else the system's words for `error`.
std::string OpenFailure(const std::string& path, int error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return "it is " + KindOf(info.st_mode);
    return SystemText(error);
}

std::uint64_t UnguessableNumber() {
    try {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        // Without an entropy source the exclusive create still keeps a
        // planted name out; only guessing the name becomes easier.
        return static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(::getpid()) << 40;
    }
}

}  // namespace

UniqueFd OpenOutputFile(const std::string& path, OutputMode mode, std::string& error,
                        unsigned permissions) {
    // Not truncated at the open: only once fstat has shown a regular file.
    // Without blocking, so that a named pipe fails the open instead of
    // waiting for a reader.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode == OutputMode::Append) flags |= O_APPEND;
    UniqueFd fd(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
    if (!fd) {
        error = OpenFailure(path, errno);
        return {};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = SystemText(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = "it is " + KindOf(info.st_mode);
        return {};
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0 ||
        (mode == OutputMode::Replace && ::ftruncate(fd.get(), 0) != 0)) {
        error = SystemText(errno);
        return {};
    }
    return fd;
}

UniqueFd CreateFileBeside(const std::string& path, std::string& partialPath, std::string& error,
                          unsigned permissions) {
    for (int attempt = 0; attempt < kPartialNameTries; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".partial-%016llx",
                      static_cast<unsigned long long>(UnguessableNumber()));
        const std::string name = path + suffix;
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(permissions)));
        if (fd) {
            partialPath = name;
            return fd;
        }
        if (errno != EEXIST) {
            error = name + ": " + SystemText(errno);
            return {};
        }
    }
    error = path + ": no free name for a partial file beside it";
    return {};
}

std::optional<std::time_t> RegularFileWriteTime(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mtime;
}

bool RenameOver(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = to + ": " + std::strerror(errno);
    return false;
}

}  // namespace pellion
