#include <windows.h>

#include <vector>

#include "app/own_program.h"

namespace pellion {

constexpr DWORD kLongestPath = 32768;  // characters, the system's own limit

std::string OwnProgram() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that filled the buffer may have been cut: try a larger one.
        if (length < path.size()) return std::string(path.data(), length);
        if (path.size() >= kLongestPath) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace pellion
