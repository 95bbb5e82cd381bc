// Why a port would not open, as it travels from the port up to the dialog:
// the kind, by which the dialog words its boxes, and the text the user reads.
// The POSIX port fills it from errno at the open or its lock; a Windows port
// fills it from GetLastError and FormatMessage, where ERROR_ACCESS_DENIED
// means another program holds the port.
#pragma once

#include <string>
#include <string_view>

namespace pellion {

struct PortOpenFailure {
    enum class Kind {
        NoSuchPort,        // no device behind the number or the path
        PermissionDenied,  // this user may not open the device
        InUse,             // another program holds it
        NotATerminal,      // it opens, but has no line state to set (a file, /dev/null)
        Other,             // the system's own reason, or a setting the driver refused
    };

    Kind kind = Kind::Other;
    // The reason on the first line; on the lines after it, what the user can
    // do about it, where something can be done.
    std::string text;
};

// The text on one line, for the log and the window's one-line note: its
// lines joined as sentences (a full stop after one that has none).
std::string OnOneLine(std::string_view text);

}  // namespace pellion
