// Files the program writes by a fixed name in a folder others may share: the
// log in the current directory, the station's logs and report beside it.
// Whoever else may write to that folder can plant something under the name
// before the program runs: a symbolic link would have it truncate or append
// to some other file of its user's, a named pipe would hold its open forever.
// So the name itself is never followed, only a regular file is written, and
// a file that replaces another is made under a name nobody can guess, then
// renamed into place. Each platform has its file (output_file_posix.cpp,
// output_file_win32.cpp).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "log/unique_fd.h"

namespace pellion {

enum class OutputMode {
    Append,   // keep what the file holds
    Replace,  // empty it, once it is known to be a regular file of that very name
};

// Opens `path` for writing, creating it with `permissions` (less the umask)
// when it is missing. On failure the descriptor is empty and `error` says why,
// in words ("it is a symbolic link, which is not followed", "Permission denied").
UniqueFd OpenOutputFile(const std::string& path, OutputMode mode, std::string& error,
                        unsigned permissions = 0666);

// A new, empty file beside `path` ("<path>.partial-<random hex>"), created
// exclusively, so that nothing planted can stand in for it; `partialPath`
// gets its name. Rename it over `path` once written.
UniqueFd CreateFileBeside(const std::string& path, std::string& partialPath, std::string& error,
                          unsigned permissions = 0666);

// Puts the file `from` in the place of `to`, whatever `to` was, in one step:
// a reader finds the old file or the new one, never neither. False with the
// reason in `error` ("<to>: <why>").
bool RenameOver(const std::string& from, const std::string& to, std::string& error);

// When the regular file `path` was last written, the name not followed (a
// symbolic link is no regular file); nothing when there is no such file.
std::optional<std::time_t> RegularFileWriteTime(const std::string& path);

}  // namespace pellion
