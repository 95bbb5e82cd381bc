/*
 * Reads a regular file whole through one descriptor, and writes a new file by way of a temporary
 * neighbour. Writing runs in a fixed order: refuse a bad target, fill the temporary file, set its
 * mode, sync, close, and only then give it the final name. Once the temporary file exists, an
 * early return leaves the clean-up to its destructor. Errors come back as text, with an empty
 * string for success.
 */
#include "program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pellion {
namespace {

// Drops the file type from st_mode but keeps set-user-ID, set-group-ID and sticky: 0100755 becomes
// 0755.
constexpr mode_t kPermissionBits = 07777;

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Closes a descriptor and, unless released, removes the temporary file.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
        // mkstemp writes the chosen name over the X's, so path_ holds the real name afterwards; on
        // failure it is emptied so that the destructor unlinks nothing.
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) path_.clear();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool close() {
        const int fd = fd_;
        // Forgotten before the call, so the destructor does not close the same number again, even
        // when close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void release() { path_.clear(); }

  private:
    std::string path_;
    int fd_ = -1;
};

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

ProgramFile ReadProgramFile(const std::string& path) {
    ProgramFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = SystemError(path, errno);
        return file;
    }
    struct stat status {};
    // Asked of the open descriptor, not the path, so type, mode and size belong to the very file
    // that is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        file.error = path + ": not a regular file";
        ::close(fd);
        return file;
    }
    file.permissions = status.st_mode & kPermissionBits;
    file.bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        const ssize_t got = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            file.error = got < 0 ? SystemError(path, errno) : path + ": shorter than its size";
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return file;
}

std::string WriteNewProgramFile(const std::string& path, const std::string& inputPath,
                                const std::vector<std::uint8_t>& bytes, mode_t permissions,
                                bool replace) {
    std::error_code ignored;
    // Compares file identity, so another spelling or a hard link to the input is caught too; a
    // path that does not exist yet gives false and passes.
    if (std::filesystem::equivalent(path, inputPath, ignored))
        return path + ": is the input file, which is never changed";
    // symlink_status does not follow links, so a dangling link also counts as existing.
    if (!replace && std::filesystem::symlink_status(path, ignored).type() !=
                        std::filesystem::file_type::not_found)
        return path + ": exists (use --force to replace it)";

    TemporaryFile temporary(path);
    if (temporary.fd() < 0) return SystemError("cannot create a file beside " + path, errno);
    if (!WriteAll(temporary.fd(), bytes)) return SystemError(temporary.path(), errno);
    // mkstemp creates the file for its owner only; the copy gets the input's bits.
    if (::fchmod(temporary.fd(), permissions) != 0 || ::fsync(temporary.fd()) != 0)
        return SystemError(temporary.path(), errno);
    if (!temporary.close()) return SystemError(temporary.path(), errno);

    if (replace) {
        if (::rename(temporary.path().c_str(), path.c_str()) != 0) return SystemError(path, errno);
        temporary.release();
        return {};
    }
    // link() fails if the name appeared meanwhile, so an output that another
    // process created after the check above is not replaced either.
    if (::link(temporary.path().c_str(), path.c_str()) != 0)
        return errno == EEXIST ? path + ": exists (use --force to replace it)"
                               : SystemError(path, errno);
    // No release here: link made a second name for the same file, and the destructor removes the
    // temporary one.
    return {};
}

}  // namespace pellion
