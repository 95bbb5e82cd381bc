// The protect-version gate: which radio versions this program may update.
#pragma once

#include <string_view>

namespace pellion {

enum ProtectVerdict : int {
    kVersionUnsupported = 0,  // major versions 1 and 2
    kVersionUpdatable = 1,    // the 3.00.00 .. 3.00.05 family
    kVersionLatest = 2,       // everything else, "------" included
};

// The rules in order, the first that applies decides; positions 5 and 6 are
// fixed positions of the text (past its end reads as the terminator).
int ProtectVersionCheck(std::string_view versionText);

inline constexpr const char* kUnsupportedVersionBox =
    " This program does not support the current version. \n Please use another programs.";
inline constexpr const char* kLatestVersionBox =
    " This radio has the latest basic program installed. \n No need to update.";
inline constexpr const char* kConnectionErrorBox =
    " Connection Error. Check connection, \n and retry update.";

}  // namespace pellion
