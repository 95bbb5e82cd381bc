// Output files on Windows: the name is opened as it stands, a reparse point
// (a symbolic link, a junction) itself and not what it points at, and only a
// plain disk file is written. The handle becomes a C runtime descriptor, as
// the rest of the program uses it: in text mode for the files opened by name
// (the logs, whose lines Windows ends with CR LF), as it is for the one made
// beside another. The permissions do not apply (a file's access there is its
// folder's).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "log/output_file.h"

namespace pellion {
namespace {

constexpr int kPartialNameTries = 16;  // names drawn before giving up on a taken one
// FILETIME counts 100 ns from 1601; time_t seconds from 1970.
constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr std::uint64_t kFileTimeAt1970 = 116'444'736'000'000'000;

std::string SystemText(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

// What stands under the name instead of a plain file, or nothing.
std::optional<std::string> NotAPlainFile(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "a symbolic link, which is not followed";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device, not a regular file";
    return std::nullopt;
}

// The handle as a descriptor of the C runtime, which closes it from then on.
UniqueFd Descriptor(HANDLE file, int flags, std::string& error) {
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags);
    if (fd < 0) {
        error = "no descriptor for it";
        ::CloseHandle(file);
        return {};
    }
    return UniqueFd(fd);
}

}  // namespace

UniqueFd OpenOutputFile(const std::string& path, OutputMode mode, std::string& error,
                        unsigned /*permissions*/) {
    // Shared as the C library's own opening shares a file: others may read
    // it, and a second run of the same minute may append to it.
    HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        const auto kind =
            attributes == INVALID_FILE_ATTRIBUTES ? std::nullopt : NotAPlainFile(attributes);
        error = kind ? "it is " + *kind : SystemText(failure);
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        error = SystemText(::GetLastError());
        ::CloseHandle(file);
        return {};
    }
    if (const auto kind = NotAPlainFile(info.dwFileAttributes);
        kind || ::GetFileType(file) != FILE_TYPE_DISK) {
        error = "it is " + kind.value_or("not a regular file");
        ::CloseHandle(file);
        return {};
    }
    // Emptied only now that it is known to be a plain file of that name.
    if (mode == OutputMode::Replace && !::SetEndOfFile(file)) {
        error = SystemText(::GetLastError());
        ::CloseHandle(file);
        return {};
    }
    return Descriptor(file, _O_TEXT | (mode == OutputMode::Append ? _O_APPEND : 0), error);
}

UniqueFd CreateFileBeside(const std::string& path, std::string& partialPath, std::string& error,
                          unsigned /*permissions*/) {
    std::random_device entropy;
    for (int attempt = 0; attempt < kPartialNameTries; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".partial-%08x%08x", static_cast<unsigned>(entropy()),
                      static_cast<unsigned>(entropy()));
        const std::string name = path + suffix;
        // CREATE_NEW fails on any name that is taken, a planted one included.
        HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            partialPath = name;
            return Descriptor(file, 0, error);
        }
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            error = name + ": " + SystemText(failure);
            return {};
        }
    }
    error = path + ": no free name for a partial file beside it";
    return {};
}

std::optional<std::time_t> RegularFileWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        NotAPlainFile(data.dwFileAttributes))
        return std::nullopt;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    if (ticks < kFileTimeAt1970) return std::nullopt;
    return static_cast<std::time_t>((ticks - kFileTimeAt1970) / kFileTimeTicksPerSecond);
}

bool RenameOver(const std::string& from, const std::string& to, std::string& error) {
    // The C library's rename refuses a name that exists on Windows.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    error = to + ": " + SystemText(::GetLastError());
    return false;
}

}  // namespace pellion
