// The front end's own options: pieces of the command line that begin with
// "--". The configuration's option parser ignores every piece that does not
// begin with '/', so both read the same command line without meeting.
#pragma once

#include <optional>
#include <string>

namespace pellion {

struct FrontEndOptions {
    bool console = false;     // --console: no window
    bool help = false;        // --help
    bool version = false;     // --version
    std::optional<int> port;  // --port=<n>: preselect COM<n>
    std::string error;        // a "--" piece that is not one of the above
};

FrontEndOptions ParseFrontEndOptions(int argc, char** argv);

// The --help text; the update version and defaults are those this copy carries.
std::string UsageText();
// The --version text: program version and the update version it carries.
std::string VersionText();

}  // namespace pellion
