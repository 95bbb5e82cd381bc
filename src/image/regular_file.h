// Opening the firmware file: only a regular file is read. Each platform has
// its file (regular_file_posix.cpp, regular_file_win32.cpp).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "image/srecord_import.h"

namespace pellion {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The file, open for reading in binary mode, when it is a regular one that
// can be opened; else nothing, with `failure` saying why (OpenFailed with the
// system's error, or what the name is instead: a directory, a device, ...).
FileHandle OpenRegularFile(const std::string& path, ImportResult& failure);

}  // namespace pellion
