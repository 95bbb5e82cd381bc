// Running part of a test as a user who is not root. CI runs the tests as
// root, and root walks through file modes and a terminal's exclusive flag, so
// what an ordinary technician meets can only be seen after dropping to an
// unprivileged user: uid and gid 65534 (nobody), no supplementary groups.
//
// Build: add ${PROJECT_SOURCE_DIR}/tests/support/unprivileged.cpp to SOURCES.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellion::test {

inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

// Only root can drop to another user; a test that needs it skips otherwise,
// with this message.
bool CanDropPrivileges();
inline constexpr const char* kNeedsRoot =
    "needs root, to run its case as an unprivileged user (uid/gid 65534, no groups)";

// Runs body in a forked child as the unprivileged user and returns what it
// returned: empty when all went well, else what went wrong. Nothing when the
// child could not drop its privileges or did not end normally. Call it while
// the test runs no other thread.
std::optional<std::string> RunUnprivileged(const std::function<std::string()>& body);

// setpriv(1) runs a test's child process as the unprivileged user: run
// kSetpriv with SetprivArguments(program, args) in place of `program args`.
inline constexpr const char* kSetpriv = "/usr/bin/setpriv";
std::vector<std::string> SetprivArguments(const std::string& program,
                                          const std::vector<std::string>& args);

// Hands path (a file, a directory, a device node) to the unprivileged user.
bool GiveToUnprivileged(const std::string& path);

}  // namespace pellion::test
