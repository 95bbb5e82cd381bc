// Readies a range of memory that the caller is about to overwrite in full:
// its old contents are NOT kept. The image store is 2 MiB of the program's
// initialised data, and an import writes all of it: left to itself, the first
// write to each of its 512 pages is a separate copy-on-write fault that copies
// the old page, which costs more than the whole S-record parsing on a virtual
// machine. The pages wholly inside the range are replaced by fresh ones in one
// request; where the system cannot do it, nothing happens and the writes fault
// in as usual.
#pragma once

#include <cstdint>
#include <span>

namespace pellion {

void PrepareForOverwrite(std::span<std::uint8_t> bytes);

}  // namespace pellion
