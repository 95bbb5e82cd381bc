/*
 * Reads the running program's path through the kernel's link to it.
 */
#include <unistd.h>

#include <vector>

#include "app/own_program.h"

namespace pellion {

std::string OwnProgram() {
    std::vector<char> path(4096);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    // readlink writes no terminating null, so the length ends the text.
    return std::string(path.data(), static_cast<std::size_t>(length));
}

}  // namespace pellion
