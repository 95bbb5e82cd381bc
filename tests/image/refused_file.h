// A file the S-record import refuses, as one case of the refusal table. What
// only one platform can put under a name (a named pipe, a device, a file its
// user may not read) comes from that platform's file: refused_file_posix.cpp,
// refused_file_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/srecord_import.h"
#include "image_test_support.h"

namespace pellion::test {

struct RefusedFile {
    std::string name;
    // Makes what is imported in `dir` and returns its path.
    std::function<std::string(const TempDir& dir)> make;
    ImportStatus status;
    RejectReason reason;
    std::string text;                                     // "{path}" stands for the path
    std::uint32_t flashStart = 0, flashEnd = 0x00FFFFFF;  // the default FlashEndValue
    bool asNobody = false;                                // root may read any file
};

// The cases only this platform can make.
std::vector<RefusedFile> PlatformRefusedFiles();

// Why an `asNobody` case cannot run here, or nullptr when it can.
const char* WhyNoOtherUser();

// Runs body as a user whom file modes bind, and returns what it returned;
// nothing when that could not be done.
std::optional<std::string> RunAsAnotherUser(const std::function<std::string()>& body);

}  // namespace pellion::test
