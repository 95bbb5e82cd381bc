/*
 * Does the reading and writing of program files with the C runtime and the Win32 API. A write
 * checks the target, fills a TemporaryFile, commits and closes it, moves it to the final name and
 * then releases it; a return before the release makes the destructor delete it. Permission bits
 * play no part here: reading leaves them at 0 and writing ignores them. C runtime failures are
 * reported from errno, the move's from GetLastError.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "program_file.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;

// unique_ptr skips the deleter for a null pointer, so a failed fopen needs no special care.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// GetLastError codes are numbered apart from errno values, so strerror cannot describe them; the
// system category can.
std::string WindowsError(const std::string& what, DWORD error) {
    return what + ": " + std::error_code(static_cast<int>(error), std::system_category()).message();
}

// A new, empty file beside `target` under a name no other file has; closed
// and, unless released, removed when it goes.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) {
        std::random_device entropy;
        // Only a name that is taken is worth another try; another error, such as a missing
        // directory, would just come back. After 16 taken names error_ is left at EEXIST.
        for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
            path_ = target + suffix;
            // Exclusive: fails when the name is taken, so no file is reused.
            fd_ = ::_open(path_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
            // Saved at once, since later calls may change errno before the caller asks for it.
            error_ = errno;
            if (fd_ < 0 && error_ != EEXIST) break;
        }
        if (fd_ < 0) path_.clear();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::_close(fd_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // exchange sets fd_ to -1 before the close, so the destructor does not close it a second time.
    bool close() { return ::_close(std::exchange(fd_, -1)) == 0; }
    void release() { path_.clear(); }

  private:
    static constexpr int kNameAttempts = 16;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // _write takes an unsigned count but returns an int, so a piece is held to 1 GiB; 2.5 GiB
        // go out as pieces of 1, 1 and 0.5 GiB if each is taken whole.
        const unsigned piece =
            static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        const int written = ::_write(fd, bytes.data() + done, piece);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

ProgramFile ReadProgramFile(const std::string& path) {
    ProgramFile file;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        // A set error means the query failed; without one the path names something else, such as a
        // directory.
        file.error = error ? path + ": " + error.message() : path + ": not a regular file";
        return file;
    }
    const File input(std::fopen(path.c_str(), "rb"));
    if (!input) {
        file.error = SystemError(path, errno);
        return file;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        file.error = path + ": " + error.message();
        return file;
    }
    file.bytes.resize(static_cast<std::size_t>(size));
    if (std::fread(file.bytes.data(), 1, file.bytes.size(), input.get()) != file.bytes.size())
        file.error = path + ": shorter than its size";
    return file;
}

std::string WriteNewProgramFile(const std::string& path, const std::string& inputPath,
                                const std::vector<std::uint8_t>& bytes, mode_t /*permissions*/,
                                bool replace) {
    std::error_code ignored;
    if (fs::equivalent(path, inputPath, ignored))
        return path + ": is the input file, which is never changed";
    if (!replace && fs::symlink_status(path, ignored).type() != fs::file_type::not_found)
        return path + ": exists (use --force to replace it)";

    TemporaryFile temporary(path);
    if (temporary.fd() < 0)
        return SystemError("cannot create a file beside " + path, temporary.error());
    if (!WriteAll(temporary.fd(), bytes) || ::_commit(temporary.fd()) != 0)
        return SystemError(temporary.path(), errno);
    // Closed before the move, because Windows does not rename the file while this descriptor holds
    // it open.
    if (!temporary.close()) return SystemError(temporary.path(), errno);

    // Without MOVEFILE_REPLACE_EXISTING the move fails if the name appeared
    // meanwhile, so an output another process created after the check above
    // is not replaced either. Write-through: the copy is on disk when done.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(temporary.path().c_str(), path.c_str(), flags)) {
        // Read first, before building a message can overwrite it.
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return path + ": exists (use --force to replace it)";
        return WindowsError(path, error);
    }
    temporary.release();
    return {};
}

}  // namespace pellion
