/*
 * Decides which folder holds the links to virtual ports, and checks the fallback folder before it
 * is used. The environment is read anew at each call and the first variable that is not empty
 * wins. A folder named there is taken as it is, while the fallback goes through PortFolderProblem
 * both before it is listed and after it is made. Problems come back as text.
 */
#include "serial/port_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "serial/private_folder.h"

namespace pellion {
namespace {

constexpr const char* kFallbackRoot = "/tmp";
constexpr mode_t kUserOnly = 0700;

// Expects no trailing slash: "/tmp/pellion-1000/ports" gives "/tmp/pellion-1000", "/ports" gives
// "/", and a bare name gives ".".
std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PortDirectoryChoice ChoosePortDirectory() {
    if (const char* dir = std::getenv("PELLION_PORT_DIR"); dir != nullptr && *dir != '\0') {
        return {dir};
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0') {
        return {std::string(runtime) + "/pellion/ports"};
    }
    return {FallbackPortDirectory(kFallbackRoot, ::getuid()), true};
}

std::string PortDirectory() {
    return ChoosePortDirectory().path;
}

std::string FallbackPortDirectory(const std::string& root, uid_t uid) {
    return root + "/pellion-" + std::to_string(uid) + "/ports";
}

std::string PortFolderProblem(const std::string& path, uid_t uid) {
    // The parent first: whoever may write there can swap the folder itself.
    std::string problem = PrivateFolderProblem(Parent(path), uid);
    if (problem.empty()) problem = PrivateFolderProblem(path, uid);
    return problem;
}

std::optional<std::string> PortDirectoryToList(std::string& warning) {
    PortDirectoryChoice choice = ChoosePortDirectory();
    if (!choice.fallback) return std::move(choice.path);
    struct stat info {};
    // lstat looks at a link itself, so a dangling link counts as present and goes on to the check,
    // as does any error but ENOENT.
    if (::lstat(choice.path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
    if (std::string problem = PortFolderProblem(choice.path, ::getuid()); !problem.empty()) {
        warning = "the port folder " + choice.path + " is ignored: " + problem;
        return std::nullopt;
    }
    return std::move(choice.path);
}

bool MakeFallbackPortDirectory(const std::string& path, uid_t uid, std::string& error) {
    // Only where missing: a folder that is there already is checked as it is.
    for (const std::string& folder : {Parent(path), path}) {
        // The parent is made first, since mkdir makes one level only. EEXIST passes whatever
        // stands there on to the check below.
        if (::mkdir(folder.c_str(), kUserOnly) != 0 && errno != EEXIST) {
            error = "cannot create " + folder + ": " + std::generic_category().message(errno);
            return false;
        }
    }
    error = PortFolderProblem(path, uid);
    return error.empty();
}

}  // namespace pellion
