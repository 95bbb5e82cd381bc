// The front end's options: pieces of the command line that begin with "--".
// Most belong to the front end itself; the long options of the settings
// (--firmware, --line, ...) are a second spelling of '/' options and come
// down, with the '/' pieces around them, to one ordered list of options for
// the configuration.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "dialog/exit_codes.h"  // kExitBadOptionValue, kExitUsage

namespace pellion {

inline constexpr int kMaxRetries = 10;  // --retry: further tries per radio

struct FrontEndOptions {
    bool console = false;                   // --console: no window
    bool help = false;                      // --help
    bool version = false;                   // --version
    bool info = false;                      // --info: what this copy carries
    bool listPorts = false;                 // --list-ports
    std::optional<int> port;                // --port=<n>, --port <n>: preselect COM<n>
    bool station = false;                   // --station: every radio at once
    bool recover = false;                   // --recover: write an unreadable version's radio
    std::vector<int> ports;                 // --ports=<n>,<n>,...: the station's radios
    std::optional<std::string> reportPath;  // --report=<file>
    int retries = 0;                        // --retry=<n>
    // The arguments a station's updaters are given besides their own
    // (--console, --port): every argument but the station's options, in order.
    std::vector<std::string> passOn;
    // The '/' pieces and the long options of the settings, in command-line order.
    std::vector<ConfigOption> config;
    // Pieces that are no option: words without '/', and '/' with no letter or
    // one that selects nothing. The configuration ignores them; the user is
    // told (IgnoredPieceWarnings).
    std::vector<std::string> ignored;
    std::string error;  // empty when the command line is sound
    // kExitBadOptionValue for a value out of its limits, else kExitUsage.
    int errorExitCode = 0;
};

// Reads argv[1..argc-1]. An argument that is no "--" option and no value of
// one holds '/' pieces: it is cut at its blanks as the whole command line
// would be, so arguments given as a list act as one blank-joined text does.
FrontEndOptions ParseFrontEndOptions(int argc, char** argv);

// A warning for each ignored piece, naming it and saying why, for
// PrintOptionWarnings.
std::vector<std::string> IgnoredPieceWarnings(const FrontEndOptions& options);

// The --help text; the update version and defaults are those this copy carries.
std::string UsageText();
// "pellion <version>", as the first line of --version says it.
std::string ProgramAndVersion();
// The --version text: program version and the update version it carries.
std::string VersionText();

// What every front end answers before it starts: a usage error on `err`,
// --help or --version on `out`. The exit code, or nothing when the command
// line asks for a front end to run.
std::optional<int> AnswerBeforeFrontEnd(const FrontEndOptions& options, std::FILE* out,
                                        std::FILE* err);

// Why --recover cannot be taken once the settings have acted (the copy
// carries no ModelCode and none was given); empty when it can, or was not
// asked for.
std::string RecoverOptionRefusal(const FrontEndOptions& options);

}  // namespace pellion
