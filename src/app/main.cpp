#include <cstdio>
#include <string_view>

#include "app/copy_info.h"
#include "app/pellion_app.h"
#include "config/command_line.h"

namespace {

// --info reports what this copy carries and ends: it needs no display, no
// port and no single-instance lock, so it is answered before the front end.
bool WantsCopyInfo(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--info") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (WantsCopyInfo(argc, argv))
        return pellion::ShowCopyInfo(pellion::JoinArguments(argc, argv), stdout);
    pellion::CPellionApp app;
    return app.Run(argc, argv);
}
