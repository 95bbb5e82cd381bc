// Whether a folder in a place every user can write to (/tmp) may be trusted
// with what one user keeps there: the port folder's links, the one-copy
// lock. Another user may have made the folder first, or may swap it.
#pragma once

#include <sys/types.h>

#include <string>

namespace pellion {

// Why `folder` cannot be trusted as uid's own: empty when it is a directory,
// not a symbolic link, that uid owns and that neither group nor others may
// write to; else the reason, naming the folder.
std::string PrivateFolderProblem(const std::string& folder, uid_t uid);

}  // namespace pellion
