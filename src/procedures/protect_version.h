// The protect-version gate: which radio versions this program may update.
#pragma once

#include <string>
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

// A version text the gate can judge: not empty, not "------" (the stand-in
// for a reply that did not parse), holding a digit, and nothing but printable
// ASCII. The gate would call any other text "latest", which for a radio left
// half-written by an update cut short is a plainly wrong result and a dead
// end; the dialog decides such a text before the gate.
bool VersionReadable(std::string_view versionText);

// The versions the gate lets through (verdict 1), as the user reads them.
inline constexpr const char* kUpdatableVersions = "3.00.00 to 3.00.05";
// What the gate's stop adds to its box: the versions this program updates
// and the radio's own ("This program updates radios with version 3.00.00 to
// 3.00.05; this radio has 3.01.00.").
std::string UpdatableVersionsNote(std::string_view versionText);

inline constexpr const char* kUnsupportedVersionBox =
    " This program does not support the current version. \n Please use another programs.";
inline constexpr const char* kLatestVersionBox =
    " This radio has the latest basic program installed. \n No need to update.";
inline constexpr const char* kConnectionErrorBox =
    " Connection Error. Check connection, \n and retry update.";

}  // namespace pellion
