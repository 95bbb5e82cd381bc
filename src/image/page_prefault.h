// Backs a range of memory with writable pages in one request. The image store
// is 2 MiB of the program's initialised data, and an import writes all of it:
// left to itself, the first write to each of its 512 pages is a separate
// copy-on-write fault, which costs more than the whole S-record parsing on a
// virtual machine. Only a hint: where the system cannot do it, nothing happens
// and the writes fault in as usual.
#pragma once

#include <cstdint>
#include <span>

namespace pellion {

void PrefaultForWriting(std::span<std::uint8_t> bytes);

}  // namespace pellion
