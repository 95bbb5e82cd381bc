#include <cstdio>

#include "app/copy_info.h"
#include "app/front_end_options.h"
#include "app/pellion_app.h"
#include "app/port_listing.h"
#include "app/standard_streams.h"
#include "config/command_line.h"

int main(int argc, char** argv) {
    pellion::PrepareStandardStreams();
    // --info and --list-ports report and end: they need no display, no port
    // and no single-instance lock, so they are answered before the front end.
    // A usage error, --help and --version are the front end's to answer.
    const pellion::FrontEndOptions options = pellion::ParseFrontEndOptions(argc, argv);
    // A mistyped option does nothing, and the run goes on without it: say so
    // first, before any front end's output.
    if (options.error.empty())
        pellion::PrintOptionWarnings(pellion::IgnoredPieceWarnings(options), stderr);
    if (options.error.empty() && !options.help && !options.version) {
        if (options.info) return pellion::ShowCopyInfo(options.config, stdout);
        if (options.listPorts)
            return pellion::ShowPortList(options.config, options.port, stdout, stderr);
    }
    pellion::CPellionApp app;
    return app.Run(argc, argv);
}
