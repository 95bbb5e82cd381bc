// Where virtual ports live: a folder of symbolic links, each named after its
// port ("... (COM<n>)") and pointing at the device. The updater lists them;
// the simulated radio and test peers put their links there.
//
// A link there is a port the updater may write a firmware to, so the folder
// must be its user's alone. $PELLION_PORT_DIR and $XDG_RUNTIME_DIR are the
// user's own choice and the system's per-user folder; the fallback under
// /tmp is in a place every user can write to, where another user may have
// made the folder first. It is used only when this user owns it and its
// parent, both real directories that nobody else may write to.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace pellion {

struct PortDirectoryChoice {
    std::string path;
    bool fallback = false;  // the folder under /tmp: trusted only when PortFolderProblem says so
};

// $PELLION_PORT_DIR, else $XDG_RUNTIME_DIR/pellion/ports, else
// /tmp/pellion-<uid>/ports (the fallback). Not created here.
PortDirectoryChoice ChoosePortDirectory();
std::string PortDirectory();

// "<root>/pellion-<uid>/ports".
std::string FallbackPortDirectory(const std::string& root, uid_t uid);

// Why a fallback folder cannot be trusted with ports: empty when `path` and
// its parent are directories, not links, that `uid` owns and that neither
// group nor others may write to.
std::string PortFolderProblem(const std::string& path, uid_t uid);

// The folder to list links from: PortDirectory(), unless it is a fallback
// that cannot be trusted; then nothing, and `warning` says why. A fallback
// that does not exist yet is simply nothing, without a warning.
std::optional<std::string> PortDirectoryToList(std::string& warning);

// Makes the fallback folder and its parent where they are missing (for the
// user alone) and checks them; false with the reason when they cannot be
// trusted.
bool MakeFallbackPortDirectory(const std::string& path, uid_t uid, std::string& error);

}  // namespace pellion
