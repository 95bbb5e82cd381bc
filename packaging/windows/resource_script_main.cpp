// Writes the Windows program's resource script (views/dialog_resource.h).
// Built for and run on the build machine, as part of the Windows build.
//   pellion-resource-script OUT.rc MANIFEST ICON VERSION
#include <cstdio>
#include <fstream>

#include "views/dialog_resource.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pellion-resource-script OUT.rc MANIFEST ICON VERSION\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << pellion::MainResourceScript({argv[2], argv[3], argv[4]});
    out.close();
    if (!out) {
        std::fprintf(stderr, "pellion-resource-script: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
