#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "image/regular_file.h"

namespace pellion {
namespace {

FileHandle Refuse(ImportResult& failure, int error, std::string_view kind = {}) {
    failure.status = ImportStatus::OpenFailed;
    if (error != 0) {
        failure.reason = RejectReason::SystemError;
        failure.systemError = error;
    } else {
        failure.reason = RejectReason::NotRegularFile;
        failure.fileKind = kind;
    }
    return FileHandle();
}

}  // namespace

// What stands under the name is judged from its attributes before it is
// opened: a device name (COM1, NUL) or a directory is never opened.
FileHandle OpenRegularFile(const std::string& path, ImportResult& failure) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return Refuse(failure, error == ERROR_ACCESS_DENIED ? EACCES : ENOENT);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Refuse(failure, EISDIR);
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Refuse(failure, 0, "a character device");

    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) return Refuse(failure, errno);
    // What was opened is checked again: a name can change between the two.
    struct _stat64 info {};
    if (::_fstat64(::_fileno(file.get()), &info) != 0) return Refuse(failure, errno);
    if ((info.st_mode & _S_IFMT) != _S_IFREG) return Refuse(failure, 0, "no regular file");
    return file;
}

}  // namespace pellion
