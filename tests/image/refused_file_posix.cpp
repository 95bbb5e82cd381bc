/*
 * Supplies the POSIX-only rows of the refusal table and the means to run one of them without
 * root's rights. Each row creates its file when its `make` is called, and the shared import test
 * then compares status, reason and text.
 */
#include <sys/stat.h>

#include <filesystem>

#include "refused_file.h"
#include "support/unprivileged.h"

namespace pellion::test {

std::vector<RefusedFile> PlatformRefusedFiles() {
    return {
        {"a named pipe without a writer",
         [](const TempDir& dir) {
             const auto path = dir.path() / "fifo.mot";
             // Opening a pipe for reading normally blocks until a writer opens it, so an import
             // that did not refuse it by its kind would hang here.
             EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
             return path.string();
         },
         ImportStatus::OpenFailed, RejectReason::NotRegularFile,
         "{path} is a named pipe, not a regular file"},
        {"an endless device", [](const TempDir&) { return std::string("/dev/zero"); },
         ImportStatus::OpenFailed, RejectReason::NotRegularFile,
         "{path} is a character device, not a regular file"},
        {"no permission to read",
         [](const TempDir& dir) {
             const auto path = dir.write("firmware.mot", S3Line(0x0, Pattern(16, 1)) + "\n");
             // Other users may pass through the directory but not list it, so the refusal comes
             // from the file's own mode, set below to reading by its owner only.
             std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::others_exec);
             std::filesystem::permissions(path, std::filesystem::perms::owner_read);
             return path;
         },
         ImportStatus::OpenFailed, RejectReason::SystemError, "{path}: Permission denied", 0,
         0x00FFFFFF, true},
    };
}

const char* WhyNoOtherUser() {
    // Switching to another user takes root, so without it the `asNobody` row is reported as
    // skipped.
    return CanDropPrivileges() ? nullptr : kNeedsRoot;
}

std::optional<std::string> RunAsAnotherUser(const std::function<std::string()>& body) {
    return RunUnprivileged(body);
}

}  // namespace pellion::test
