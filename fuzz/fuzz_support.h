// Helpers shared by the fuzz targets: an invariant check that aborts with a
// readable message (libFuzzer then saves the input), and quiet message boxes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/message_box.h"

namespace pellion::fuzz {

[[noreturn]] inline void Violated(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant violated at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::pellion::fuzz::Violated(#condition, __FILE__, __LINE__))

// Boxes would go to stderr for every input; count them instead.
inline int& BoxCount() {
    static int count = 0;
    return count;
}
inline void QuietMessageBoxes() {
    SetMessageBoxHandler([](const std::string&, BoxIcon, const std::string&) { ++BoxCount(); });
}

}  // namespace pellion::fuzz
