/*
 * Looks at a folder once and turns the first failed test into a sentence for the user, going from
 * unreadable through wrong kind and wrong owner to writable by others.
 */
#include "serial/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace pellion {
namespace {

constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;

}  // namespace

std::string PrivateFolderProblem(const std::string& folder, uid_t uid) {
    struct stat info {};
    // lstat does not follow a link, so the link test below can see one.
    if (::lstat(folder.c_str(), &info) != 0)
        return folder + ": " + std::generic_category().message(errno);
    if (S_ISLNK(info.st_mode)) return folder + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return folder + " is not a directory";
    if (info.st_uid != uid) {
        return folder + " belongs to user " + std::to_string(info.st_uid) + ", not to user " +
               std::to_string(uid);
    }
    if ((info.st_mode & kOthersMayWrite) != 0) {
        char mode[8];
        // A mode of 0775 has the group's write bit and ends as "(mode 0775)".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return folder + " may be written to by others (mode " + mode + ")";
    }
    return {};
}

}  // namespace pellion
