// Reading a program file whole and writing a new one beside it: the new file
// is written under a temporary name in the output's directory and moved into
// place only when complete, so a failed run leaves no half-written program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellion {

struct ProgramFile {
    std::vector<std::uint8_t> bytes;
    mode_t permissions = 0;  // the file's permission bits
    std::string error;       // empty when read
};

ProgramFile ReadProgramFile(const std::string& path);

// Writes `bytes` to `path` with `permissions`. Refuses an existing `path`
// unless `replace`; refuses, even with `replace`, a `path` that is the file
// `inputPath` names, so the input is never changed. Empty result on success.
std::string WriteNewProgramFile(const std::string& path, const std::string& inputPath,
                                const std::vector<std::uint8_t>& bytes, mode_t permissions,
                                bool replace);

}  // namespace pellion
