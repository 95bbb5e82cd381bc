// Resource 102 as a Windows resource script: the DIALOGEX the native window
// is made from, written from view_layout.h at build time so that the two
// windows share one layout. Plain C++: the build machine runs it.
#pragma once

#include <string>
#include <string_view>

namespace pellion {

// Resource ids of the Windows program besides the dialog's controls.
inline constexpr int kMainDialogResourceId = 102;  // IDD_MAIN
inline constexpr int kAboutStringId = 101;         // IDS_ABOUTBOX
inline constexpr int kAppIconId = 128;             // the window's and the file's icon
// Controls the window adds to the resource's own ids (1000-1009).
inline constexpr int kOpenFirmwareControlId = 1010;
inline constexpr int kStatusNoteControlId = 1011;

struct ResourceInputs {
    std::string manifestPath;  // the application manifest
    std::string iconPath;      // the program's icon (.ico)
    std::string version;       // "1.0.0"
};

// The whole resource script: manifest, icon, the About string, the dialog and
// the version information.
std::string MainResourceScript(const ResourceInputs& inputs);

// A text as a resource script's quoted string: quotes doubled, backslashes
// escaped, nothing but printable ASCII.
std::string QuotedResourceText(std::string_view text);

}  // namespace pellion
