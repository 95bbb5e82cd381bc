// A new directory of its own name under the system's temporary directory,
// readable by its owner only: what mkdtemp makes, with the standard library
// alone, so that the tests built for Windows have it too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace pellion::test {

// "<temp>/<stem>-<8 hex digits>"; an empty path when none could be made.
inline std::filesystem::path MakeUniqueTempDir(std::string_view stem) {
    constexpr int kAttempts = 100;
    std::random_device entropy;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(entropy()));
        std::error_code error;
        const auto path =
            std::filesystem::temp_directory_path(error) / (std::string(stem) + suffix);
        if (error) break;
        // False without an error: the name is taken, so another one is drawn.
        if (std::filesystem::create_directory(path, error)) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
            return path;
        }
        if (error) break;
    }
    return {};
}

}  // namespace pellion::test
